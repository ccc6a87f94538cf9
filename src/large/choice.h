// Which search a front end runs on the installed graph: the engine's own
// (every move as vcover makes it) or the search for large covers, chosen
// by the size of the first cover when not asked for by name.
#pragma once

enum class SearchKind { automatic, classic, large };

// "auto", "classic", "large"; and back, false for another name.
const char *search_kind_name(SearchKind kind);
bool parse_search_kind(const char *name, SearchKind &kind);

// The automatic choice takes the large search for first covers of this
// many vertices or more (100,000). The classic search's step grows with
// the cover, its removal rule ranking every member: on USA-road-d.BAY
// (a first cover of 163,840) 3,319 steps a second against the large
// search's 335,665, on the 1M-vertex, 10M-edge uniform graph (821,612) 290
// against 258,107. Below it vcover's own moves are kept; BHOSLIB's and
// PACE's kernels are far below it.
extern int large_from_cover_size;

// True when the large search is to run; its state (large_init_sol()) is
// then installed. False leaves the cover state for init_sol(), which
// resets all of it, so the classic search makes vcover's moves. start, when
// given, is the set large_init_sol() starts from.
bool prepare_large_search(SearchKind kind, const char *start = nullptr);
