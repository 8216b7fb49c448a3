// The main form's two arrangements, by the names its spec gives them: the full one of
// the start, and the compact one that a change of tab or the login brings.
#pragma once

inline constexpr char kFullArrangement[] = "full";
inline constexpr char kCompactArrangement[] = "compact";
