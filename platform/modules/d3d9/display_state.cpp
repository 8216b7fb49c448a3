/*
 * Keeps one process-wide record of the display: the live devices, whether the display is lost, and
 * two switches. Register, Unregister, Lost, LoseDevices and Restore all take the one mutex, so a
 * device cannot unregister while a notice is being delivered to it. The two switches are atomics,
 * read and written without the lock.
 */
#include "d3d9/display_state.h"

#include <atomic>
#include <mutex>
#include <set>

namespace platform::display {
namespace {

struct Display {
  std::mutex lock;
  std::set<DisplayDevice*> devices;
  bool lost = false;
  std::atomic<bool> refuseHardware{false};
  // Presenting from textures is on until the switch turns it off.
  std::atomic<bool> presentFromTextures{true};
};

Display& TheDisplay() {
  // Allocated once and never deleted, so the record outlives every static destructor.
  static Display* display = new Display;
  return *display;
}

}  // namespace

void Register(DisplayDevice* device) {
  std::lock_guard<std::mutex> guard(TheDisplay().lock);
  TheDisplay().devices.insert(device);
}

void Unregister(DisplayDevice* device) {
  std::lock_guard<std::mutex> guard(TheDisplay().lock);
  TheDisplay().devices.erase(device);
}

bool Lost() {
  std::lock_guard<std::mutex> guard(TheDisplay().lock);
  return TheDisplay().lost;
}

void LoseDevices() {
  std::lock_guard<std::mutex> guard(TheDisplay().lock);
  TheDisplay().lost = true;
  // MarkLost runs with the mutex held. Since std::mutex is not recursive, it must not call back
  // into these functions.
  for (DisplayDevice* device : TheDisplay().devices) device->MarkLost();
}

void Restore() {
  std::lock_guard<std::mutex> guard(TheDisplay().lock);
  TheDisplay().lost = false;
  // Restore notifies every registered device, but only lost ones change state.
  for (DisplayDevice* device : TheDisplay().devices) device->MarkResettable();
}

bool HardwareVertexProcessingRefused() { return TheDisplay().refuseHardware; }

void RefuseHardwareVertexProcessing(bool refuse) { TheDisplay().refuseHardware = refuse; }

bool PresentFromTextures() { return TheDisplay().presentFromTextures; }

void SetPresentFromTextures(bool allow) { TheDisplay().presentFromTextures = allow; }

}  // namespace platform::display
