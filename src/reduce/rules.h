// The exact rules of the reduction stage, in one table. The enum, the
// names in reports and JSON, the switches of ReduceOptions and what
// --no-reduce turns off are all generated from it, so a new rule is one
// row here and its code in the reducer, and cannot be left on by an
// option list that forgot it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "graph/edge.h"

namespace vcreduce {

//  X(enumerator, name, switchable, what it does)
// A rule that is not switchable runs whatever the options say: a loop
// must be settled before the graph store can take the graph.
#define VCREDUCE_RULES(X)                                                    \
  X(kSelfLoop, "self_loop", false, "a vertex with a loop is in every cover") \
  X(kDegree0, "degree0", true, "isolated: never needed")                     \
  X(kDegree1, "degree1", true, "degree 1: take the neighbour")               \
  X(kTriangle, "triangle", true, "degree 2, neighbours adjacent: take both") \
  X(kFold, "fold", true,                                                     \
    "degree 2, neighbours apart: fold the three into one")                   \
  X(kDomination, "domination", true,                                         \
    "N[v] inside N[u] for a neighbour u: take u")                            \
  X(kLp, "lp", true,                                                         \
    "Nemhauser-Trotter: vertices at 1 taken, at 0 dropped")

enum Rule {
#define VCREDUCE_ENUMERATOR(id, name, switchable, what) id,
  VCREDUCE_RULES(VCREDUCE_ENUMERATOR)
#undef VCREDUCE_ENUMERATOR
  kRuleCount
};

struct RuleInfo {
  Rule rule;
  const char *name;  // "degree1", "fold", ... (JSON keys)
  bool switchable;
  const char *what;
};

inline constexpr RuleInfo rule_table[kRuleCount] = {
#define VCREDUCE_ROW(id, name, switchable, what) {id, name, switchable, what},
    VCREDUCE_RULES(VCREDUCE_ROW)
#undef VCREDUCE_ROW
};

const char *rule_name(Rule rule);
// The rule of that name; false for a name no row has.
bool rule_by_name(const char *name, Rule &rule);

struct ReduceOptions {
  // A switch per row, all on; rows that are not switchable run anyway.
  std::array<bool, kRuleCount> rule = [] {
    std::array<bool, kRuleCount> on{};
    on.fill(true);
    return on;
  }();
  bool bounds = true;  // compute the LP and clique-cover bounds
  // Where the kernel's edges go: when set and it returns an array (of
  // kernel_m slots, given the kernel's counts), they are written there in
  // the order kernel_edges would hold them, and kernel_edges stays empty;
  // a null return keeps them in kernel_edges. A front end can so have
  // them written straight into the graph store.
  std::function<Edge *(int kernel_n, int64_t kernel_m)> kernel_sink;
  // List entries the domination checks may read (the screening's up to as
  // many again, shared among its threads), after which the rule is
  // no longer tried: on a nearly complete graph every check reads rows of
  // nearly n entries for nearly n candidates. Counted in entries, not
  // seconds, so that a kernel does not depend on the machine's speed; once
  // the budget is spent, though, where the rules ran out of it can depend
  // on how many threads screened (what the screening spared the rules is
  // not charged to them). Below 0:
  // the default, kDominationBudget entries plus 64 per entry of the graph.
  int64_t domination_budget = -1;
  static constexpr int64_t kDominationBudget = int64_t(1) << 30;
  // Asked, when set, on the calling thread every 4096 vertices the rules
  // look at or every million list entries they read, whichever comes
  // first, while the domination checks are screened and before each LP
  // round: true ends the rules there and the kernel is the graph as the
  // rules have left it, every rule applied so far exact (a caller with an
  // answer at hand wants it now, not the smallest kernel), and of the
  // bounds only the LP bound of a matching at hand is computed. Asked
  // every millisecond while the bounds of a kernel of a million entries or
  // more are computed: true then ends them, the bounds not reached being
  // the offset. An exception it throws leaves reduce_graph().
  std::function<bool()> stop;
  // When set and true, the reduction ends where it is, without a kernel
  // (Reduction::abandoned): asked wherever the work is long, the settling,
  // the screening and the LP rounds' matchings included, so that it ends
  // within a few thousand vertices of the flag. For a caller whose answer
  // is at hand already and who wants nothing from the rules any more.
  const std::atomic<bool> *abandon = nullptr;

  bool on(Rule r) const { return rule[r] || !rule_table[r].switchable; }
  // What --no-reduce asks for: every switchable rule off, the bounds kept.
  void all_rules_off() {
    for (const RuleInfo &info : rule_table)
      if (info.switchable) rule[info.rule] = false;
  }
};

}  // namespace vcreduce
