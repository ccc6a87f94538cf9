#include "cover/removal_choice.h"

#include <cassert>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

// The members near the top score. Every member whose member_score is at
// least near_floor is in near_top (and flagged in near_listed); the list
// may also hold vertices that have since fallen below the floor or left C,
// which the choice drops as it reads the list. Scores fall in a removal
// and rise in an addition, so only the joining move and the vertex that
// joins can bring a member up to the floor, and they list it. While the
// list holds a member at the floor, the vertex the rule takes is among the
// listed ones, and the choice reads only them; when it holds none, a full
// scan chooses and lists afresh. A floor of INT32_MAX lists nobody.
std::vector<int> near_top;
std::vector<unsigned char> near_listed;
int near_floor = INT32_MAX;
// How far below the top score the floor is set at a full scan, adapted so
// that the list stays short but seldom runs dry.
static int near_margin = 1;
constexpr size_t near_fewest = 8, near_most = 48;
// Below this many vertices a full scan costs less than keeping the list.
int near_top_from_vertices = 1000;

void clear_near_top() {
  for (int v : near_top) near_listed[v] = 0;
  near_top.clear();
  near_floor = INT32_MAX;
}

typedef int lanes __attribute__((vector_size(32)));
typedef long long words __attribute__((vector_size(32)));
constexpr int block = 64;  // vertices per block of the choice
constexpr int block_lanes = int(sizeof(lanes) / sizeof(int));

// Per block of member_score, the lane-wise maximum of its entries: the
// first pass of the choice leaves them here so that the second finds the
// blocks holding the top score without reading them all again. Sized by
// sync_member_scores(), which every search calls before its first choice.
static std::vector<int> block_top;

void reset_removal_choice() {
  size_t blocks = (size_t(v_num) + 1) / block + 1;
  if (block_top.size() < blocks * block_lanes)
    block_top.resize(blocks * block_lanes);
  near_top.clear();
  near_top.reserve(size_t(v_num) + 1);
  near_listed.assign(size_t(v_num) + 1, 0);
  near_floor = INT32_MAX;
}

// Slot 0 is taken without the tabu test: a lone member, or a tabu vertex in
// slot 0 that nothing beats, is still chosen.
void update_best_cov_v() {
  best_cov_v = remove_cand[0];
  for (int i = 1; i < remove_cand_size; i++) {
    int v = remove_cand[i];
    if (v == tabu_remove) continue;
    if (dscore[v] > dscore[best_cov_v] ||
        (dscore[v] == dscore[best_cov_v] &&
         time_stamp[v] < time_stamp[best_cov_v]))
      best_cov_v = v;
  }
}

// The rule of update_best_cov_v() is the lexicographic maximum of (score,
// -time stamp) over the members, the tabu vertex left out unless it holds
// slot 0, and the earliest slot on a full tie. In the states the search
// goes through, the earliest slot is the lowest vertex: time stamps are
// steps, and the member added at a step is the only member with that
// stamp (the vertex that left at the same step must be added again, at a
// later step, to be a member), so full ties are among the members with
// stamp 0, which no exchange has moved since reset_remove_cand() listed
// them in vertex order. So the choice reads member_score in vertex order:
// the largest score first, vectorised, then, among the few vertices that
// hold it, the oldest stamp.
//
// Both scans below take the vertex of that maximum, `skip` left out: its
// entry reads as no member while they run. The maximum pass
// leaves each block's lane-wise maximum in block_top, so that the stamp
// search reads only the blocks that hold the top score. Entry 0 is never
// a member.

bool removal_scan_portable = false;
bool removal_full_scan = false;

// Whatever a scan found in the entries past the last whole block, which
// no block maximum covers.
static inline int tail_top(const int *score, int from, int size, int top) {
  for (int i = from; i < size; i++) top = score[i] > top ? score[i] : top;
  return top;
}

namespace {
// The oldest stamp among the vertices holding the top score, in vertex
// order.
struct oldest_vertex {
  const int64_t *stamp = time_stamp;
  int skip;
  int best = -1;
  int64_t best_stamp = 0;
  explicit oldest_vertex(int skip_vertex) : skip(skip_vertex) {}
  void consider(int v) {
    int64_t t = stamp[v];
    bool take = (v != skip) & ((best < 0) | (t < best_stamp));
    best = take ? v : best;
    best_stamp = take ? t : best_stamp;
  }
};
}  // namespace

static int oldest_top_vertex_portable(int *score, int size, int skip) {
  int *tops = block_top.data();
  const int blocks = size / block;
  lanes all = lanes{} + no_member, m, x;
  for (int b = 0; b < blocks; b++) {
    const int *p = score + b * block;
    memcpy(&m, p, sizeof m);
    for (int k = block_lanes; k < block; k += block_lanes) {
      memcpy(&x, p + k, sizeof x);
      m = m > x ? m : x;
    }
    memcpy(tops + b * block_lanes, &m, sizeof m);
    all = all > m ? all : m;
  }
  int top = no_member;
  for (int k = 0; k < block_lanes; k++)
    top = all[k] > top ? all[k] : top;
  top = tail_top(score, blocks * block, size, top);

  oldest_vertex oldest(skip);
  for (int b = 0; b < blocks; b++) {
    memcpy(&m, tops + b * block_lanes, sizeof m);
    words hit = words(m == top);
    if ((hit[0] | hit[1] | hit[2] | hit[3]) == 0) continue;
    for (int v = b * block; v < (b + 1) * block; v++)
      if (score[v] == top) oldest.consider(v);
  }
  for (int v = blocks * block; v < size; v++)
    if (score[v] == top) oldest.consider(v);
  return oldest.best;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VCOVER_AVX2_SCAN 1
// The same with AVX2: a lane mask says at once which of eight entries
// hold the top score, so the stamp search visits only those, in order.
__attribute__((target("avx2"))) static int oldest_top_vertex_avx2(int *score,
                                                                   int size,
                                                                   int skip) {
  int *tops = block_top.data();
  const int blocks = size / block;
  __m256i all = _mm256_set1_epi32(no_member);
  for (int b = 0; b < blocks; b++) {
    const __m256i *p = reinterpret_cast<const __m256i *>(score + b * block);
    __m256i m = _mm256_loadu_si256(p);
    for (int k = 1; k < block / block_lanes; k++)
      m = _mm256_max_epi32(m, _mm256_loadu_si256(p + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(tops + b * block_lanes), m);
    all = _mm256_max_epi32(all, m);
  }
  __m128i half = _mm_max_epi32(_mm256_castsi256_si128(all),
                               _mm256_extracti128_si256(all, 1));
  half = _mm_max_epi32(half, _mm_shuffle_epi32(half, 0x4e));
  half = _mm_max_epi32(half, _mm_shuffle_epi32(half, 0xb1));
  int top = tail_top(score, blocks * block, size, _mm_cvtsi128_si32(half));

  const __m256i wanted = _mm256_set1_epi32(top);
  oldest_vertex oldest(skip);
  for (int b = 0; b < blocks; b++) {
    __m256i hit = _mm256_cmpeq_epi32(
        _mm256_loadu_si256(
            reinterpret_cast<const __m256i *>(tops + b * block_lanes)),
        wanted);
    if (_mm256_testz_si256(hit, hit)) continue;
    for (int k = b * block; k < (b + 1) * block; k += block_lanes) {
      __m256i x =
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(score + k));
      unsigned bits = unsigned(_mm256_movemask_ps(
          _mm256_castsi256_ps(_mm256_cmpeq_epi32(x, wanted))));
      while (bits) {
        oldest.consider(k + __builtin_ctz(bits));
        bits &= bits - 1;
      }
    }
  }
  for (int v = blocks * block; v < size; v++)
    if (score[v] == top) oldest.consider(v);
  return oldest.best;
}
#endif

static int oldest_top_vertex(int *score, int size, int skip) {
  int saved = 0;
  if (skip >= 0) {
    saved = score[skip];
    score[skip] = no_member;
  }
  int best;
#ifdef VCOVER_AVX2_SCAN
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !removal_scan_portable)
    best = oldest_top_vertex_avx2(score, size, skip);
  else
#endif
    best = oldest_top_vertex_portable(score, size, skip);
  if (skip >= 0) score[skip] = saved;
  return best;
}

// The listed member at the floor that the rule takes, skip left out, or -1
// when there is none. Drops whoever has fallen below the floor; when more
// than near_most remain, raises the floor to near_margin below the top
// score, which every member at the new floor is listed for already (the
// next reading drops the rest).
static int best_near_top(int skip) {
  const int *mine = member_score;
  const int64_t *stamp = time_stamp;
  int *list = near_top.data();
  unsigned char *listed = near_listed.data();
  const int floor = near_floor;
  int best = -1, best_score = no_member, top = no_member;
  int64_t best_stamp = INT64_MAX;
  size_t kept = 0;
  // Free of branches: which entry wins, or stays, is as good as random.
  for (size_t i = 0, count = near_top.size(); i < count; i++) {
    int v = list[i], s = mine[v];
    bool stays = s >= floor;
    list[kept] = v;
    kept += stays;
    listed[v] = stays;
    top = stays && s > top ? s : top;
    int64_t t = stamp[v];
    bool better = stays & (v != skip) &
                  ((s > best_score) |
                   ((s == best_score) &
                    ((t < best_stamp) | ((t == best_stamp) & (v < best)))));
    best = better ? v : best;
    best_score = better ? s : best_score;
    best_stamp = better ? t : best_stamp;
  }
  near_top.resize(kept);
  if (kept > near_most) {
    int64_t raised = int64_t(top) - near_margin;
    if (raised > floor) near_floor = int(raised);
  }
  return best;
}

// After a full scan found the top score: every member from near_margin
// below it, found through the blocks' maxima that the scan left, and the
// vertex the scan hid.
static void list_near(int top, int skip) {
  clear_near_top();
  int64_t floor = int64_t(top) - near_margin;
  near_floor = floor <= int64_t(no_member) ? no_member + 1 : int(floor);
  const int *mine = member_score;
  const int size = v_num + 1, blocks = size / block;
  for (int b = 0; b < blocks; b++) {
    const int *tops = block_top.data() + b * block_lanes;
    int m = tops[0];
    for (int k = 1; k < block_lanes; k++) m = tops[k] > m ? tops[k] : m;
    if (m < near_floor) continue;
    for (int v = b * block; v < (b + 1) * block; v++)
      if (mine[v] >= near_floor) list_near_top(v);
  }
  for (int v = blocks * block; v < size; v++)
    if (mine[v] >= near_floor) list_near_top(v);
  if (skip >= 0 && mine[skip] >= near_floor) list_near_top(skip);
  if (near_top.size() < near_fewest)
    near_margin = near_margin < (1 << 28) ? near_margin * 2 + 1 : near_margin;
  else if (near_top.size() > near_most)
    near_margin /= 2;
}

void choose_removal() {
  if (remove_cand_size <= 1) {
    best_cov_v = remove_cand[0];
    return;
  }
  int skip = -1;  // the tabu vertex, when it is a member outside slot 0
  if (tabu_remove >= 1 && tabu_remove <= v_num &&
      member_score[tabu_remove] != no_member && remove_cand[0] != tabu_remove)
    skip = tabu_remove;
  if (near_floor != INT32_MAX && !removal_full_scan) {
    int best = best_near_top(skip);
    if (best >= 0) {
      best_cov_v = best;
      return;
    }
  }
  best_cov_v = oldest_top_vertex(member_score, v_num + 1, skip);
  assert(best_cov_v >= 1 && best_cov_v <= v_num && v_in_c[best_cov_v] == 1);
  if (!removal_full_scan && v_num >= near_top_from_vertices)
    list_near(member_score[best_cov_v], skip);
}

