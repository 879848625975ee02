/*
 * Compiles pattern text into a node graph and runs it through matchers. compile creates a
 * PatternT, lets ParserT fill its node list and graph, then derives the required literals and
 * failure slots used while searching; a parse failure yields null. Compiled patterns can be cached
 * by text, and sub-patterns registered by name for later {name} references. The search, replace
 * and split operations reuse one matcher owned by the pattern, while the static conveniences
 * compile a temporary pattern for a single call.
 */
#include "regex/pattern.h"
#include "regex/matcher.h"
#include "regex/nodes.h"

#include <cstdio>
#include <map>
#include <string_view>

#include "regex/char_traits.h"
#include "regex/parser.h"

namespace fchba {
namespace {

// Cache keyed by pattern text alone, created on first use.
template <class Ch>
std::map<std::basic_string<Ch>, std::unique_ptr<PatternT<Ch>>>& SharedPatterns() {
  static std::map<std::basic_string<Ch>, std::unique_ptr<PatternT<Ch>>> patterns;
  return patterns;
}

}  // namespace

template <class Ch>
PatternT<Ch>::~PatternT() {
  // The matcher goes first since it was made with a pointer to this pattern. Nodes were built with
  // placement new in the arena, so this loop only runs their destructors.
  matcher_.reset();
  for (Node* node : nodes_) node->~Node();
}

template <class Ch>
std::unique_ptr<PatternT<Ch>> PatternT<Ch>::compile(const String& text, unsigned flags) {
  // A failed parse returns null; the unique_ptr then destroys the partial pattern, whose node list
  // already holds each node created.
  std::unique_ptr<PatternT> pattern(new PatternT(text, flags));
  pattern->nodes_.reserve(2 * text.size() + 8);
  if (!ParserT<Ch>(*pattern).parse()) return nullptr;
  // Both passes need the finished graph and node list, so they run only after a successful parse.
  pattern->findRequiredLiterals();
  pattern->assignFailureSlots();
  return pattern;
}

template <class Ch>
PatternT<Ch>* PatternT<Ch>::compileShared(const String& text, unsigned flags) {
  auto& shared = SharedPatterns<Ch>();
  // Flags count only in the first compile of a text: a later call with the same text returns the
  // cached pattern, and a text that failed stays cached as null.
  auto found = shared.find(text);
  if (found != shared.end()) return found->second.get();
  return (shared[text] = compile(text, flags)).get();
}

template <class Ch>
void PatternT<Ch>::clearShared() {
  // Destroys the cached patterns; pointers returned by compileShared no longer refer to live
  // patterns afterwards.
  SharedPatterns<Ch>().clear();
}

template <class Ch>
bool PatternT<Ch>::defineName(const String& name, const String& text, unsigned flags) {
  // The text must compile on its own, using the names registered so far, before the name is
  // stored; redefining a name replaces its entry.
  if (!compile(text, flags)) return false;
  NamedPatterns<Ch>()[name] = {text, flags};
  return true;
}

template <class Ch>
void PatternT<Ch>::clearNames() {
  // Compiled patterns are unaffected, since each expansion was parsed into their own nodes.
  NamedPatterns<Ch>().clear();
}

template <class Ch>
std::unique_ptr<MatcherT<Ch>> PatternT<Ch>::newMatcher(const String& input) const {
  return std::make_unique<Matcher>(this, input);
}

// ---- operations over the pattern's own matcher -----------------------------

// The own matcher is made on first use: patterns used only through
// newMatcher never pay for it. A new one is in the state setInput leaves.
template <class Ch>
MatcherT<Ch>& PatternT<Ch>::ownMatcher(const String& input) {
  if (matcher_) {
    matcher_->setInput(input);
  } else {
    matcher_ = newMatcher(input);
    matcher_->restart();
  }
  return *matcher_;
}

template <class Ch>
bool PatternT<Ch>::wholeMatch(const String& input) {
  return ownMatcher(input).wholeMatch();
}

template <class Ch>
std::vector<std::basic_string<Ch>> PatternT<Ch>::findAllIn(const String& input) {
  return ownMatcher(input).findAll();
}

template <class Ch>
std::basic_string<Ch> PatternT<Ch>::replaceIn(const String& input, const String& replacement) {
  // Copies the input between matches and appends the expanded replacement for each; pattern b on
  // input abcb with replacement X gives aXcX.
  Matcher& m = ownMatcher(input);
  String result;
  size_t last = 0;
  while (m.findNext()) {
    size_t start = static_cast<size_t>(m.groupStart(0));
    result.append(input, last, start - last);
    result += m.expandReplacement(replacement);
    last = static_cast<size_t>(m.groupEnd(0));
  }
  // The text after the last match, or the whole input when nothing matched.
  result.append(input, last, String::npos);
  return result;
}

template <class Ch>
std::vector<std::basic_string<Ch>> PatternT<Ch>::splitIn(const String& input, bool keepEmpty, int limit) {
  // Only 0 lifts the bound; a negative limit allows no separator at all.
  if (limit == 0) limit = NFAQuantifierNodeT<Ch>::kUnbounded;
  Matcher& m = ownMatcher(input);
  std::vector<String> pieces;
  int last = 0;
  while (m.findNext()) {
    // limit counts the pieces before a separator is used, so the tail adds one more: "a,b,c" split
    // on "," with limit 1 gives "a" and "b,c".
    if (static_cast<long long>(pieces.size()) >= limit) break;
    int s = m.groupStart(0), e = m.groupEnd(0);
    // Without keepEmpty, zero-width matches are skipped and a separator at the start or right
    // after the previous one gives no piece: "a,,b" yields "a" and "b".
    if (s == e && !keepEmpty) continue;
    if (s != last || keepEmpty) pieces.push_back(input.substr(last, s - last));
    last = e;
  }
  // A tail is added only when text remains, so a trailing separator leaves no empty last piece,
  // even with keepEmpty.
  if (static_cast<size_t>(last) < input.size()) pieces.push_back(input.substr(last));
  return pieces;
}

// ---- one-shot conveniences --------------------------------------------------

template <class Ch>
bool PatternT<Ch>::matchText(const String& patternText, const String& input, unsigned flags) {
  auto pattern = compile(patternText, flags);
  // A pattern that fails to compile counts as no match.
  return pattern && pattern->wholeMatch(input);
}

template <class Ch>
std::basic_string<Ch> PatternT<Ch>::replaceText(const String& patternText, const String& input,
                                                const String& replacement, unsigned flags) {
  auto pattern = compile(patternText, flags);
  return pattern ? pattern->replaceIn(input, replacement) : String();
}

template <class Ch>
std::vector<std::basic_string<Ch>> PatternT<Ch>::splitText(const String& patternText, const String& input,
                                                           bool keepEmpty, int limit, unsigned flags) {
  auto pattern = compile(patternText, flags);
  return pattern ? pattern->splitIn(input, keepEmpty, limit) : std::vector<String>();
}

template <class Ch>
std::vector<std::basic_string<Ch>> PatternT<Ch>::findAllText(const String& patternText, const String& input,
                                                             unsigned flags) {
  auto pattern = compile(patternText, flags);
  return pattern ? pattern->findAllIn(input) : std::vector<String>();
}

template <class Ch>
std::pair<std::basic_string<Ch>, int> PatternT<Ch>::findNthText(const String& patternText, const String& input, int n,
                                                                unsigned flags) {
  // Result when the pattern does not compile or fewer than n + 1 matches exist: empty text at
  // position -1.
  std::pair<String, int> result(String(), -1);
  auto pattern = compile(patternText, flags);
  if (!pattern) return result;
  Matcher& m = pattern->ownMatcher(input);
  // n is zero-based: i counts matches found, and the loop stops at the n-th one or when the search
  // runs out.
  int i = -1;
  while (i < n && m.findNext()) ++i;
  if (i == n && m.groupStart(0) >= 0) result = {m.groupText(0), m.groupStart(0)};
  return result;
}

// ---- search shortcuts -------------------------------------------------------

// Walks the chain that every match passes in order and collects its runs of
// case-sensitive literal characters. Zero-width nodes keep a run going;
// anything that may consume a varying amount ends it; alternation ends the
// walk.
template <class Ch>
void PatternT<Ch>::findRequiredLiterals() {
  String run;
  auto endRun = [&] {
    if (!run.empty()) requiredLiterals_.push_back(run);
    run.clear();
  };
  using Role = typename Node::Role;
  for (const Node* node = head_; node; node = node->next) {
    Role role = node->role();
    if (role == Role::kLiteral) {
      node->appendLiteral(run);
    } else if (role == Role::kBranch) {
      break;
    } else if (role != Role::kZeroWidth) {
      endRun();
      // A group loop's prologue points to its loop node; stepping there makes the walk continue
      // after the loop instead of into the group body.
      if (role == Role::kGroupLoop) node = node->next;  // the loop node
    }
  }
  endRun();
}

// Greedy loops of one character remember where their successor failed
// (see NFAGreedyQuantifierNodeT::match). That is only sound when no node
// looks back at the captures or loop counts of the path that led to it.
template <class Ch>
void PatternT<Ch>::assignFailureSlots() {
  for (const Node* node : nodes_) {
    // One such node anywhere disables the slots for the whole pattern.
    if (node->readsMatchHistory()) return;
  }
  for (Node* node : nodes_) node->takeFailureSlot(&failureSlots_);
}

template <class Ch>
bool PatternT<Ch>::mayMatchFrom(const String& input, int start) const {
  std::basic_string_view<Ch> rest(input);
  // Each literal is searched after the end of the previous one, in the order the walk found them,
  // and one missing gives false; with literals ab and cd, input xxabyycd from 0 finds ab at 2 and
  // cd at 6.
  size_t from = static_cast<size_t>(start);
  for (const String& literal : requiredLiterals_) {
    size_t at = rest.find(literal, from);
    if (at == rest.npos) return false;
    from = at + literal.size();
  }
  return true;
}

template <class Ch>
void PatternT<Ch>::dump() const requires std::is_same_v<Ch, char> {
  std::printf("Pattern(%s):\n", RegexTraits<Ch>::printable(text_).c_str());
  head_->dump(1);
}

template class PatternT<char>;
template class PatternT<wchar_t>;

}  // namespace fchba
