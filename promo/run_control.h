// Run control: the start button that starts, pauses and resumes a promotion run, and
// the wiring of the promotion engine's handlers onto the main window.
#pragma once

#include <string>

#include "ui/form.h"

// The two captions of 开始按钮; the caption is the run state the click goes by.
extern const char kStartCaption[];
extern const char kPauseCaption[];

// Click of 开始按钮: start (or resume) when the caption reads kStartCaption, else pause.
void StartButtonClicked();

// The base address in a region item "<city>-<address>": the piece after the "-";
// empty when the item holds none.
std::string RegionAddress(const std::string& item);

// Sets 开始按钮.onClick, 登陆时钟.onTick and 循环时钟.onTick on the main form.
void WirePromotionHandlers(ui::Form& form);
