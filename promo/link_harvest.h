// Link harvesting: fills the queue 链接列表框 from the next listing page of the city site.
#pragma once

// Loads listing page AppState.cursor + 1 of AppState.regionUrl, waits 5 s and stores
// every anchor address holding "/shuo/detail/" that this harvest has not stored yet
// and that is an http: or https: address on the host of AppState.regionUrl.
void HarvestLinks();
