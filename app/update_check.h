// The update notice of start-up.
#pragma once

// Fetches AppState.homepageUrl + AppState.versionPath into AppState.remoteVersion.
// A non-empty text other than AppState.localVersion shows the update notice, opens
// the homepage in the default web browser and ends the program in an orderly way
// (exit code 0). A failed fetch or an empty text counts as no newer version.
void CheckForUpdate();
