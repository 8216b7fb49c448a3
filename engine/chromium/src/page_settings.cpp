/*
 * Keeps a view's page settings behind one mutex, so the program's thread can set them while the
 * reader thread builds the script. The script pushes zoom, volume and editing into a document.
 */
#include "page_settings.h"

namespace wkechromium {

void PageSettings::SetZoomFactor(float factor) {
  std::lock_guard<std::mutex> hold(lock);
  zoomFactor = factor;
  touched = true;
}

float PageSettings::ZoomFactor() const {
  std::lock_guard<std::mutex> hold(lock);
  return zoomFactor;
}

void PageSettings::SetMediaVolume(float volume) {
  std::lock_guard<std::mutex> hold(lock);
  mediaVolume = volume;
  touched = true;
}

float PageSettings::MediaVolume() const {
  std::lock_guard<std::mutex> hold(lock);
  return mediaVolume;
}

void PageSettings::SetEditable(bool value) {
  std::lock_guard<std::mutex> hold(lock);
  editable = value;
  touched = true;
}

void PageSettings::SetCookiesEnabled(bool enabled) {
  std::lock_guard<std::mutex> hold(lock);
  // Cookies do not mark the settings touched, because ApplyScript does not carry them; the view
  // sends them through the protocol instead.
  cookiesEnabled = enabled;
}

bool PageSettings::CookiesEnabled() const {
  std::lock_guard<std::mutex> hold(lock);
  return cookiesEnabled;
}

bool PageSettings::Touched() const {
  std::lock_guard<std::mutex> hold(lock);
  return touched;
}

std::string PageSettings::ApplyScript() const {
  std::lock_guard<std::mutex> hold(lock);
  // A zoom of 1 clears the inline zoom instead of writing 1. Volume is clamped to 0..1 in the page
  // and reaches only the audio and video elements present when the script runs.
  return "(() => { const z = " + std::to_string(zoomFactor) +
         "; if (document.documentElement) document.documentElement.style.zoom = (z === 1 ? '' : z);"
         " for (const m of document.querySelectorAll('audio, video')) m.volume = Math.min(1, Math.max(0, " +
         std::to_string(mediaVolume) + "));" + " document.designMode = '" + (editable ? "on" : "off") + "'; })()";
}

}  // namespace wkechromium
