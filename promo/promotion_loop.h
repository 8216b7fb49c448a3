// The promotion loop: each tick of 循环时钟 either refills the link queue or visits
// one queued post and bumps it, following its next pages.
#pragma once

// The period of 循环时钟 while a run goes on.
inline constexpr int kLoopPeriodMs = 1000;

// Tick of 循环时钟.
void LoopTick();

// Clicks every anchor titled "顶" on the current page, then follows the first
// next-page anchor and does the same there, until a page has none or the run pauses.
void BumpPage();
