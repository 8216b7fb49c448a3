// The settings of a view that the contract sets and reads back (zoom, media volume,
// editing, cookies for the page's scripts), and the script that applies the first
// three to a document. Set on the program's thread, applied again on the reader thread
// to every new document once any was set.
#pragma once

#include <mutex>
#include <string>

namespace wkechromium {

class PageSettings {
 public:
  void SetZoomFactor(float factor);
  float ZoomFactor() const;
  void SetMediaVolume(float volume);
  float MediaVolume() const;
  void SetEditable(bool editable);
  void SetCookiesEnabled(bool enabled);
  bool CookiesEnabled() const;

  // Whether zoom, volume or editing was ever set: a new document needs them applied.
  bool Touched() const;
  // The script that applies zoom, volume and editing to the current document.
  std::string ApplyScript() const;

 private:
  mutable std::mutex lock;  // guards every field below
  float zoomFactor = 1.0f;
  float mediaVolume = 1.0f;
  bool editable = false;
  bool cookiesEnabled = true;
  bool touched = false;
};

}  // namespace wkechromium
