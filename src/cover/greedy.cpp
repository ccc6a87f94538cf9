#include "cover/greedy.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "cover/cover_state.h"
#include "cover/debug_check.h"
#include "cover/removal_choice.h"
#include "cover/my_heap.h"
#include "cover/report_stream.h"
#include "graph/big_array.h"
#include "graph/side_by_side.h"

static inline void cover_uncovered(int e) {
  int last = uncov_stack[--uncov_stack_fill_pointer];
  int slot = index_in_uncov_stack[e];
  uncov_stack[slot] = last;
  index_in_uncov_stack[last] = slot;
}

void add_init(int v) {
  my_heap_remove(pos_in_my_heap[v]);
  v_in_c[v] = 1;
  dscore[v] = -dscore[v];
  const int *adj = v_adj[v], *edges = v_edges[v];
  for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
    int n = adj[i], e = edges[i];
    if (v_in_c[n]) {
      dscore[n] += edge_weight[e];
    } else {
      dscore[n] -= edge_weight[e];
      conf_change[n] = 1;
      my_heap_remove(pos_in_my_heap[n]);
      my_heap_insert(n);
      cover_uncovered(e);
    }
  }
}

bool greedy_plain_heap = false;
int greedy_scores_counted_from = 1 << 18;

namespace {

// Sets what the keyed construction never reads: every conf_change to 1,
// every time stamp to 0 and every edge weight to 1, once the cover is
// reported, on up to four threads from a million edges (else, or when no
// thread can be had, on the caller's thread); so are the pages of the
// arrays written once the construction ends (the members, the record, the
// plain heap, the member list) faulted in first. On a large graph these
// are fresh arrays (68 MB on 10,000,000 edges): on a virtual machine whose
// host takes back idle memory, a fresh page costs several times its
// zeroing, and the zeroing passes through the cache the construction's
// heap reads at random. Made beside the construction, the 28 MB other
// than the weights slowed it by about a tenth (u10m).
class UnreadFill {
 public:
  static constexpr int on_threads_from = 1 << 20;
  void finish() {
    if (done_) return;
    unsigned shares =
        e_num >= on_threads_from ? std::min(4u, usable_cores()) : 1u;
    try {
      side_by_side(shares, [shares](unsigned share) { fill(share, shares); });
    } catch (const std::exception &) {
      // No threads to be had (their set-up allocates): everything is
      // still set, on this one.
      fill(0, 1);
    }
    done_ = true;
  }
  ~UnreadFill() { finish(); }

 private:
  // Share `share` of `shares`: its arrays' pages (of the four, every
  // shares-th), then its stretch of the stamps, the conf_change flags and
  // the weights.
  static void fill(unsigned share, unsigned shares) {
    const size_t vertex_bytes = sizeof(int) * (size_t(v_num) + 1);
    int *const later[] = {v_in_c, best_v_in_c, my_heap, remove_cand};
    for (unsigned k = share; k < std::size(later); k += shares)
      populate_big(later[k], vertex_bytes);
    const int64_t n = v_num, m = e_num;
    const int from = 1 + int(n * share / shares),
              to = 1 + int(n * (share + 1) / shares);
    std::fill(conf_change + from, conf_change + to, 1);
    std::fill(time_stamp + from, time_stamp + to, 0);
    std::fill(edge_weight + m * share / shares,
              edge_weight + m * (share + 1) / shares, 1);
  }
  bool done_ = false;
};

}  // namespace

// add_init() as the construction makes it, on the keyed heap: the same
// vertices in the same order, with what the construction cannot observe
// left out. Every weight is 1 and every conf_change already 1 until the
// search starts, so neither is read or written; a neighbour outside C is
// one in the heap, whose score the heap keeps, so one read of its
// position tells both; and the uncovered set is only counted: it empties
// before the construction ends, after which no one reads its slots or the
// positions of covered edges (the search's moves set both for each edge
// they uncover). Of the six or so scattered accesses per incidence that
// leaves two or three. Nor is v_in_c written: init_sol() marks the
// members once the heap is done.
//
// A neighbour in C only gains a point of score, which no heap operation
// reads. With Raise, the gain is kept in its position (-1 less the gains,
// added to its score by mark_members()). Without, no raise is made at
// all: a member's score once the construction ends is minus its count of
// incidences whose other end stayed outside C, which score_members()
// counts in one pass then, and the positions are read by loads alone (a
// store per neighbour held the loads back behind the scattered stores'
// misses once the positions outgrow the caches; below that the raises
// cost less than the extra pass). The neighbours in the heap are listed
// first, in list order, without a branch on which side a neighbour is on
// (a guess the branch predictor loses about as often as it wins) and with
// every position read at once; the second pass lowers the listed ones in
// that order, as one pass would. `heaped` has room for the largest degree
// and `near` entries past it.
template <bool Raise, typename L>
static void add_init_keyed(L layout, int v, int *heaped) {
  int *pos = pos_in_my_heap;
  const typename L::Slot *slots = keyed_slots<L>();
  const int *adj = v_adj[v];
  const int degree = v_edge_count[v];
  const int last_slot = v_num;
  // The vertex at the top now is most often the next one added (unless
  // it is a neighbour of v, whose score falls): its entry of the list
  // pointers and its degree are asked for now, its list once the pointer
  // has had time to arrive, and its neighbours' positions at the end, so
  // that the next call need not wait for any of them (the list: about a
  // third of its time before).
  const int next = layout.vertex(slots[0]);
  __builtin_prefetch(v_adj + next);
  __builtin_prefetch(v_edge_count + next);
  int listed = 0;
  for (int i = 0; i < degree; i++) {
    int n = adj[i], at = pos[n], taken = at < 0;
    if constexpr (Raise) pos[n] = at - taken;
    heaped[listed] = n;
    listed += 1 - taken;
  }
  // The slots are scattered; asked for ahead, their misses overlap. What
  // a sift from a slot reads first, its parent and its children, is asked
  // for too, chosen without branches (past the listed entries the slot
  // may be a member's, read as slot 0, at hand anyway).
  constexpr int near = 4;
  auto lower = [&](int i) {
    int q = pos[heaped[i + near]];
    unsigned slot = q < 0 ? 0u : unsigned(q);
    unsigned child = std::min(2 * slot + 1, unsigned(last_slot));
    __builtin_prefetch(slots + slot);
    __builtin_prefetch(slots + ((slot - (slot != 0)) >> 1));
    __builtin_prefetch(slots + child);
    int n = heaped[i];
    keyed_heap_lower_one(layout, n, pos[n]);
  };
  // The next vertex's list pointer is read, and its list asked for,
  // halfway through the lowerings where its neighbours' positions are
  // asked for below (at the end elsewhere, as before): read right after
  // the first pass, the pointer had not arrived (u10m: 8% of the run's
  // CPU samples on that read), and asked for at the end, the list would
  // not have arrived for the positions. u10m: the construction 0.60
  // against 0.71 s, faster in 10 of 11 pairs.
  const int *next_adj;
  if constexpr (Raise) {
    for (int i = 0; i < listed; i++) lower(i);
    next_adj = v_adj[next];
    __builtin_prefetch(next_adj);
    __builtin_prefetch(next_adj + 16);
  } else {
    const int half = listed / 2;
    for (int i = 0; i < half; i++) lower(i);
    next_adj = v_adj[next];
    __builtin_prefetch(next_adj);
    __builtin_prefetch(next_adj + 16);
    for (int i = half; i < listed; i++) lower(i);
  }
  uncov_stack_fill_pointer -= listed;
  // The positions the next call's first pass reads, one scattered miss
  // each, asked for here so that they overlap the take of the top, which
  // sifts from the root, instead of following it. Asked for during the
  // lowerings, they held the lowerings' own misses back (an earlier
  // measurement), and four lowerings before the end was no better than
  // here. u10m: the construction 0.05-0.13 s faster, 8 and 9 of 11 pairs.
  // Only where the positions outgrow a core's cache (no raises), and for
  // the first entries of a long list, whose later misses overlap anyway.
  if constexpr (!Raise) {
    if (my_heap_count > 0 && layout.vertex(slots[0]) == next)
      for (int i = 0, d = std::min(v_edge_count[next], 64); i < d; i++)
        __builtin_prefetch(pos + next_adj[i]);
  }
}

// The construction on the keyed heap; returns the number of vertices
// taken. With Raise each taken vertex's score is set when it is taken.
// Not inlined, so that its code does not move with init_sol()'s: a change
// to init_sol() alone, outside the loop, made u10m's construction 9%
// slower (0.684 against 0.627 s, faster in 2 of 15 pairs), and the same
// change with the loop kept apart did not (6 of 15).
template <bool Raise, typename L>
__attribute__((noinline)) static int add_all_keyed(L layout) {
  int most = 0;
  for (int v = 1; v <= v_num; v++) {
    keyed_heap_insert(layout, v);
    most = std::max(most, v_edge_count[v]);
  }
  // Vertex 1 past the end: a vertex whose position may be read.
  std::vector<int> heaped(size_t(most) + 8, 1);
  const typename L::Slot *slots = keyed_slots<L>();
  int count = 0;
  while (uncov_stack_fill_pointer > 0) {
    assert(layout.key(slots[0]) > 0);
    const int key = layout.key(slots[0]);
    if (key <= 0) break;
    const int v = keyed_heap_take_top(layout);
    if constexpr (Raise) dscore[v] = -key;
    add_init_keyed<Raise>(layout, v, heaped.data());
    count++;
  }
  return count;
}

// Marks the members (the vertices taken out of the heap) in v_in_c, in
// one pass rather than one scattered write each. After a construction
// that raised, adds to each member's score what it gained since it was
// taken and returns nullptr; otherwise returns a bitmap of the members
// (nullptr when its memory cannot be had) for score_members().
static std::unique_ptr<uint64_t[]> mark_members(bool raised) {
  int *pos = pos_in_my_heap;
  if (raised) {
    for (int v = 1; v <= v_num; v++) {
      int at = pos[v];
      v_in_c[v] = at < 0;
      if (at < 0) {
        dscore[v] += -1 - at;
        pos[v] = -1;
      }
    }
    return nullptr;
  }
  const size_t words = size_t(v_num) / 64 + 1;
  std::unique_ptr<uint64_t[]> bits(new (std::nothrow) uint64_t[words]());
  for (int v = 1; v <= v_num; v++) {
    int member = pos[v] < 0;
    v_in_c[v] = member;
    if (bits) bits[size_t(v) / 64] |= uint64_t(member) << (v % 64);
  }
  return bits;
}

// Sets each member's score under unit weights: minus its incidences whose
// other end is outside C (the keyed construction makes no raise). On up
// to four threads from a million edges, each over a range of vertices,
// against the bitmap of the members when there is one: its 128 KB for a
// million vertices stay in a core's cache where v_in_c's 4 MB do not.
static void score_members(const uint64_t *in) {
  auto score_range = [in](int from, int to) {
    for (int v = from; v < to; v++) {
      if (!v_in_c[v]) continue;
      const int *adj = v_adj[v];
      int alone = 0;
      for (int i = 0, degree = v_edge_count[v]; i < degree; i++) {
        unsigned n = unsigned(adj[i]);
        alone += in ? int(~in[n / 64] >> (n % 64) & 1) : v_in_c[n] == 0;
      }
      dscore[v] = -alone;
    }
  };
  unsigned shares =
      e_num >= (1 << 20) ? std::min(4u, usable_cores()) : 1u;
  if (shares == 1) {
    score_range(1, v_num + 1);
    return;
  }
  side_by_side(shares, [&](unsigned share) {
    int64_t span = int64_t(v_num);
    score_range(1 + int(span * share / shares),
                1 + int(span * (share + 1) / shares));
  });
}

void init_sol() {
  // Under unit weights every score is the vertex's degree: its count of
  // incidences, which the reader keeps, instead of two scattered
  // additions per edge.
  for (int v = 1; v <= v_num; v++) dscore[v] = v_edge_count[v];
  uncov_stack_fill_pointer = e_num;
  my_heap_count = 0;
  int count = 0;
  std::unique_ptr<uint64_t[]> members;
  bool raised = true;
  // The keyed construction's cover is reported before its members are
  // marked and copied into the record (the slots written back and
  // released, a pass over every position, a copy of v_in_c): the record's
  // size, step and time are taken where update_best_sol() takes them, and
  // nothing reads the members in between.
  bool members_later = false;
  std::optional<UnreadFill> unread;
  // The arrays the construction left unread filled, then the keyed
  // heap's slots back into dscore and released, then the members marked.
  auto end_keyed = [&] {
    unread->finish();
    keyed_heap_end();
    members = mark_members(raised);
  };
  // The plain heap also when the keyed heap's slots cannot be had.
  KeyedLayout layout =
      greedy_plain_heap ? KeyedLayout::none : keyed_heap_begin();
  if (layout == KeyedLayout::none) {
    // add_init() reads the incidences.
    fill_incidences();
    for (int v = 1; v <= v_num; v++) {
      v_in_c[v] = 0;
      conf_change[v] = 1;
      time_stamp[v] = 0;
    }
    for (int e = 0; e < e_num; e++) {
      edge_weight[e] = 1;
      uncov_stack[e] = e;
      index_in_uncov_stack[e] = e;
    }
    for (int v = 1; v <= v_num; v++) my_heap_insert(v);
    while (uncov_stack_fill_pointer > 0) {
      int v = my_heap[0];
      // Both ends of an uncovered edge are in the heap with a positive
      // score as long as the graph has no self-loop, which the readers
      // refuse.
      assert(dscore[v] > 0);
      if (dscore[v] <= 0) break;
      add_init(v);
      count++;
    }
  } else {
    // The keyed construction reads no weight, stamp or conf_change, so
    // they are set once it ends; nor v_in_c, which is set then too. Nor
    // does it list the uncovered edges, only count them.
    unread.emplace();
    raised = v_num < greedy_scores_counted_from;
    if (layout == KeyedLayout::packed)
      count = raised ? add_all_keyed<true>(keyed_heap_packing)
                     : add_all_keyed<false>(keyed_heap_packing);
    else
      count = raised ? add_all_keyed<true>(WideSlots{})
                     : add_all_keyed<false>(WideSlots{});
    members_later = uncov_stack_fill_pointer == 0;
    // Only when a vertex at the top scores 0 with edges left, which no
    // graph without self-loops allows: the uncovered set was only
    // counted, so it is listed afresh, in edge order.
    if (!members_later) {
      end_keyed();
      // Their filling takes the uncovered set's arrays for scratch.
      fill_incidences();
      uncov_stack_fill_pointer = 0;
      for (int e = 0; e < e_num; e++)
        if (!v_in_c[edge[e].end1] && !v_in_c[edge[e].end2]) {
          index_in_uncov_stack[e] = uncov_stack_fill_pointer;
          uncov_stack[uncov_stack_fill_pointer++] = e;
        }
    }
  }
  c_size = count;
  if (members_later)
    record_best_size_and_time();
  else
    update_best_sol();

  int64_t seconds = int64_t(double(cpu_ticks_since_start()) /
                            double(sysconf(_SC_CLK_TCK)));
  report_line("c initial solution size = %d\n", c_size);
  report_line("c initial solution time = %" PRId64 "\n", seconds);

  if (members_later) {
    end_keyed();
    record_best_members();
  }
  // The members' scores are first read by the removal choice below: the
  // cover is reported before they are counted.
  if (!raised) score_members(members.get());
  reset_remove_cand();
  if (remove_cand_size > 0) update_best_cov_v();
  VCOVER_EXPENSIVE_CHECK(debug_check_cover_state(), "after the greedy cover");
  VCOVER_EXPENSIVE_CHECK(debug_check_heap(), "after the greedy cover");
  VCOVER_EXPENSIVE_CHECK(debug_check_best_cover(), "after the greedy cover");
}
