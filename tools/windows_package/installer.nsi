; The installer of the Windows program: a per-user install, without administrator
; rights, into %LOCALAPPDATA%\Programs\<product> (or the folder an earlier install
; chose). It puts the program there under the product's executable name (the
; single-instance guard compares that name with the product name of config.ini), the
; engine module beside it, the configuration writer, the readme, a Start-menu shortcut
; that starts in the install folder, optionally a desktop shortcut, and an uninstaller
; registered under HKCU. Before it copies or removes anything it waits until no copy of
; the program runs, asking the person to close it. /S installs and uninstalls silently;
; a silent run that meets a running copy fails with exit code 2 and changes nothing.
; The uninstaller asks whether the logs and the kept password go too (silently: only
; with /REMOVEDATA).
;
; scripts/package-windows.sh writes package.nsh beside the staged files:
;   PRODUCT, COMPANY, VERSION, VERSION_QUAD, STAGE (the staged files), ICON, OUTFILE,
;   CONFIG_INI (optional: a config.ini to install), HELP_LINK (optional: the vendor's
;   help page), SIGN (optional: the signing command)
Unicode true
!include "package.nsh"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The program holds this mutex while it runs (services::MarkProgramRunning).
!define RUNNING_MUTEX "Local\CityPromo.running.${PRODUCT}"
!define SYNCHRONIZE 0x00100000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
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
!define MUI_COMPONENTSPAGE_NODESC
!ifdef CONFIG_INI
  ; The vendor's config.ini is packed: the program can start at once.
  !define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
  !define MUI_FINISHPAGE_RUN_TEXT "启动 ${PRODUCT}"
!else
  ; Without config.ini the program cannot start yet: the page says where to put it,
  ; and opens that folder when asked.
  !define MUI_FINISHPAGE_TEXT "${PRODUCT} 已安装到：$\r$\n$INSTDIR$\r$\n$\r$\n启动之前，请把软件提供方给您的配置文件 config.ini 放进这个文件夹（和 ${PRODUCT}.exe 放在一起），然后从开始菜单或桌面启动“${PRODUCT}”。"
  !define MUI_FINISHPAGE_RUN
  !define MUI_FINISHPAGE_RUN_TEXT "打开安装文件夹"
  !define MUI_FINISHPAGE_RUN_NOTCHECKED
  !define MUI_FINISHPAGE_RUN_FUNCTION OpenInstallFolder
!endif
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-Windows.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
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

; Waits until no copy of the program runs: one holds the mutex, or the installed
; program file cannot be opened for writing (an older copy that holds no mutex). The
; person is asked to close it, with Retry and Cancel; Cancel, and a silent run, end
; here with exit code 2 before anything was changed.
!macro WAIT_FOR_CLOSE_FUNCTION un action
Function ${un}WaitForClose
  ${Do}
    StrCpy $1 0
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $1 1
    ${ElseIf} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
      ClearErrors
      FileOpen $0 "$INSTDIR\${PRODUCT}.exe" a
      ${If} ${Errors}
        StrCpy $1 1
      ${Else}
        FileClose $0
      ${EndIf}
    ${EndIf}
    ${IfThen} $1 == 0 ${|} ${Break} ${|}
    DetailPrint "${PRODUCT} 正在运行"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} 正在运行，需要先关闭它才能${action}。$\r$\n$\r$\n请关闭 ${PRODUCT} 的窗口，然后点“重试”；点“取消”则不${action}。" /SD IDCANCEL IDRETRY +3
    SetErrorLevel 2
    Quit
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_CLOSE_FUNCTION "" "安装"
!insertmacro WAIT_FOR_CLOSE_FUNCTION "un." "卸载"

; Asked before any page, and again right before the files are written (a copy
; started meanwhile).
Function .onInit
  Call WaitForClose
FunctionEnd

!ifndef CONFIG_INI
Function OpenInstallFolder
  ExecShell "open" "$INSTDIR"
FunctionEnd
!endif

Section "${PRODUCT}（必需）" SectionProgram
  SectionIn RO
  SetShellVarContext current
  Call WaitForClose
  ; The shortcuts below start in the folder the files are written to.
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
!ifdef HELP_LINK
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${HELP_LINK}"
!else
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "$INSTDIR\README-Windows.txt"
!endif
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KB, as the Settings app shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "桌面快捷方式" SectionDesktop
  SetShellVarContext current
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0
SectionEnd

; Whether the logs and the kept password go too: asked once, before anything is
; removed; silently only with /REMOVEDATA.
Var RemoveData

Function un.onInit
  Call un.WaitForClose
  StrCpy $RemoveData 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "是否同时删除 ${PRODUCT} 的运行记录（日志）和为本账户保存的配置密码？$\r$\n$\r$\n选“否”则保留它们：重新安装后不用再输入密码。" IDNO +2
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForClose
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\wke.dll"
  Delete "$INSTDIR\config_writer.exe"
  Delete "$INSTDIR\README-Windows.txt"
  ; The vendor's file beside the program, installed or put there by hand.
  Delete "$INSTDIR\config.ini"
  ${If} $RemoveData == 1
    ; The day's records, and the password kept for this Windows account; their
    ; folders go when nothing else is left in them.
    RMDir /r "$LOCALAPPDATA\${PRODUCT}\logs"
    RMDir "$LOCALAPPDATA\${PRODUCT}"
    Delete "$APPDATA\${PRODUCT}\config-password.dat"
    RMDir "$APPDATA\${PRODUCT}"
  ${EndIf}
  ; A file that could not be removed keeps the uninstaller and its entry, so that
  ; the uninstall can be run again.
  ${If} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
  ${OrIf} ${FileExists} "$INSTDIR\wke.dll"
    MessageBox MB_OK|MB_ICONEXCLAMATION "有文件没能删除：$INSTDIR$\r$\n请关闭 ${PRODUCT} 后再卸载一次。" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder is removed: whatever else someone put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
