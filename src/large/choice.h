// Which search a front end runs on the installed graph: the engine's own
// (every move as vcover makes it) or the search for large covers, chosen
// by the size of the first cover when not asked for by name.
#pragma once

enum class SearchKind { automatic, classic, large };

// "auto", "classic", "large"; and back, false for another name.
const char *search_kind_name(SearchKind kind);
bool parse_search_kind(const char *name, SearchKind &kind);

// The automatic choice takes the large search for first covers of this
// many vertices or more (docs/performance.md has the measurements).
extern int large_from_cover_size;

// True when the large search is to run; its state (large_init_sol()) is
// then installed. False leaves the cover state for init_sol(), which
// resets all of it, so the classic search makes vcover's moves. start, when
// given, is the set large_init_sol() starts from.
bool prepare_large_search(SearchKind kind, const char *start = nullptr);
