#include "large/choice.h"

#include <cstring>

#include "cover/cover_state.h"
#include "graph/instance.h"
#include "large/large_search.h"

int large_from_cover_size = 100000;

namespace {
struct Named {
  SearchKind kind;
  const char *name;
};
constexpr Named kinds[] = {{SearchKind::automatic, "auto"},
                           {SearchKind::classic, "classic"},
                           {SearchKind::large, "large"}};
}  // namespace

const char *search_kind_name(SearchKind kind) {
  for (const Named &k : kinds)
    if (k.kind == kind) return k.name;
  return "?";
}

bool parse_search_kind(const char *name, SearchKind &kind) {
  for (const Named &k : kinds)
    if (strcmp(k.name, name) == 0) {
      kind = k.kind;
      return true;
    }
  return false;
}

bool prepare_large_search(SearchKind kind, const char *start) {
  if (kind == SearchKind::classic) return false;
  // No cover is larger than the vertex count: small graphs skip the
  // first cover the classic search would throw away.
  if (kind == SearchKind::automatic && v_num < large_from_cover_size)
    return false;
  large_init_sol(start);
  return kind == SearchKind::large || c_size >= large_from_cover_size;
}
