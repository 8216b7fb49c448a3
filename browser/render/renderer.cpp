#include "render/renderer.h"

bool Renderer::Init(HWND) { return false; }
void Renderer::Release() {}
void Renderer::Resize(int, int) {}
void Renderer::Paint(wkeWebView) {}
