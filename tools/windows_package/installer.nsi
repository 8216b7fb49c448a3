; The installer of the Windows program: a per-user install, without administrator
; rights, into %LOCALAPPDATA%\Programs\<product>. It puts the program there under the
; product's executable name (the single-instance guard compares that name with the
; product name of config.ini), the engine module beside it, the configuration writer,
; the readme, a Start-menu shortcut that starts in the install folder, and an
; uninstaller registered under HKCU that removes all of it. /S installs and
; uninstalls silently.
;
; scripts/pack-windows.sh writes package.nsh beside the staged files:
;   PRODUCT, COMPANY, VERSION, VERSION_QUAD, STAGE (the staged files), ICON, OUTFILE,
;   CONFIG_INI (optional: a config.ini to install), SIGN (optional: the signing command)
Unicode true
!include "package.nsh"
!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma
ManifestSupportedOS all
ManifestDPIAware true
BrandingText "${COMPANY}"

!ifdef SIGN
  !finalize '${SIGN} "%1"'
  !uninstfinalize '${SIGN} "%1"'
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-Windows.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${COMPANY}"

Section "Install"
  SetShellVarContext current
  ; The shortcut below starts in the folder the files are written to.
  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.exe" "${STAGE}\citypromo.exe"
  File "${STAGE}\wke.dll"
  File "${STAGE}\config_writer.exe"
  File "${STAGE}\README-Windows.txt"
!ifdef CONFIG_INI
  File "/oname=config.ini" "${CONFIG_INI}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\wke.dll"
  Delete "$INSTDIR\config_writer.exe"
  Delete "$INSTDIR\README-Windows.txt"
  ; The vendor's file beside the program, installed or put there by hand.
  Delete "$INSTDIR\config.ini"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder is removed: whatever else someone put there stays.
  RMDir "$INSTDIR"
  ; What the program keeps for this Windows account: the protected password.
  RMDir /r "$APPDATA\${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
