// What the software Direct3D 9 module knows of the display: whether it is lost (as
// after a mode change or a locked session), and which devices live on it. The test
// and screen switch of the module drives it.
#pragma once

namespace platform {

class Device;

namespace display {

void Register(Device* device);
void Unregister(Device* device);
bool Lost();
// Every device becomes lost; new devices cannot be made until the display is back.
void LoseDevices();
// The display is back: lost devices may be reset.
void Restore();
bool HardwareVertexProcessingRefused();
void RefuseHardwareVertexProcessing(bool refuse);
// Whether drawn rows that show a texture unscaled may be presented from the texture
// (the default); off, every row is copied into the back buffer, for comparisons.
bool PresentFromTextures();
void SetPresentFromTextures(bool allow);

}  // namespace display
}  // namespace platform
