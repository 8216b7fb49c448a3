// What the software Direct3D 9 module knows of the display: whether it is lost (as
// after a mode change or a locked session), and which devices live on it. The test
// and screen switch of the module drives it.
#pragma once

namespace platform {
namespace display {

// What the display tells each device that lives on it (from any thread).
class DisplayDevice {
 public:
  virtual void MarkLost() = 0;
  virtual void MarkResettable() = 0;

 protected:
  ~DisplayDevice() = default;
};

void Register(DisplayDevice* device);
void Unregister(DisplayDevice* device);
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
