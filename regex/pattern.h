// Compiled regular expressions, narrow (Pattern over std::string) and wide
// (UPattern over std::wstring): the engine's public header. Tested in
// pattern_test.cc, wide_test.cc and robustness_test.cc.
//
// Syntax: literals, ".", bracket expressions with ranges, negation, nesting
// and "&&" intersection, the escapes \d \D \s \S \w \W \p{Name} \P{Name}
// \0oo \xhh \t \n \r \f \a \e \Q..\E, the anchors ^ $ \A \z \Z \b \B \G,
// back references \1.., groups (X) (?:X) (?flags:X) (?flags) (?=X) (?!X)
// (?<=text) (?<!text) (?>X), alternation, the quantifiers * + ? {n,m} with
// a lazy "?" or possessive "+" suffix, and {name} for a registered
// sub-pattern. A pattern with a syntax error does not compile; the error is
// reported on standard error.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "regex/flags.h"

namespace fchba {

// The pattern only points to these: their headers are regex/nodes.h (the
// engine's inside) and regex/matcher.h (included by whoever uses a matcher).
template <class Ch>
class NFANodeT;
template <class Ch>
class MatcherT;
template <class Ch>
class ParserT;

template <class Ch>
class PatternT {
 public:
  using String = std::basic_string<Ch>;
  using Node = NFANodeT<Ch>;
  using Matcher = MatcherT<Ch>;

  static constexpr unsigned IgnoreCase = fchba::IgnoreCase;
  static constexpr unsigned Literal = fchba::Literal;
  static constexpr unsigned DotAll = fchba::DotAll;
  static constexpr unsigned MultiLine = fchba::MultiLine;
  static constexpr unsigned UnixLines = fchba::UnixLines;

  // None (after printing the syntax-error report) when text does not compile.
  static std::unique_ptr<PatternT> compile(const String& text, unsigned flags = 0);
  // The cached pattern for text, compiled with flags on the first request
  // (the key is the text alone); none when it did not compile. The cache
  // owns the result.
  static PatternT* compileShared(const String& text, unsigned flags = 0);
  static void clearShared();
  // Registers text for {name}; false (after the report) when it does not compile.
  static bool defineName(const String& name, const String& text, unsigned flags = 0);
  static void clearNames();

  // Each compiles patternText, works through it once and destroys it.
  static bool matchText(const String& patternText, const String& input, unsigned flags = 0);
  static String replaceText(const String& patternText, const String& input, const String& replacement,
                            unsigned flags = 0);
  static std::vector<String> splitText(const String& patternText, const String& input, bool keepEmpty = false,
                                       int limit = 0, unsigned flags = 0);
  static std::vector<String> findAllText(const String& patternText, const String& input, unsigned flags = 0);
  // The n-th match (from 0) and its start, or ("", -1).
  static std::pair<String, int> findNthText(const String& patternText, const String& input, int n, unsigned flags = 0);

  PatternT(const PatternT&) = delete;
  PatternT& operator=(const PatternT&) = delete;
  ~PatternT();

  unsigned getFlags() const { return flags_; }
  String getText() const { return text_; }
  // A new matcher over a copy of input; it must not outlive this pattern.
  std::unique_ptr<Matcher> newMatcher(const String& input) const;

  // These work through the pattern's own matcher, so each overwrites the
  // results of the one before.
  bool wholeMatch(const String& input);
  std::vector<String> findAllIn(const String& input);
  String replaceIn(const String& input, const String& replacement);
  // Cuts input at the matches; limit bounds the separators used (0: no bound,
  // below 0: none, the input stays whole).
  std::vector<String> splitIn(const String& input, bool keepEmpty = false, int limit = 0);

  // Debug print of the node graph on standard output (narrow form only).
  void dump() const requires std::is_same_v<Ch, char>;

  // For matchers.
  const Node* head() const { return head_; }
  int groupCount() const { return groupCount_; }
  int hiddenCount() const { return -hiddenCount_; }
  // Greedy character loops that keep a failure interval during a search.
  int failureSlots() const { return failureSlots_; }
  // False when the input from start lacks a literal every match needs.
  bool mayMatchFrom(const String& input, int start) const;

 private:
  friend class ParserT<Ch>;
  PatternT(const String& text, unsigned flags) : text_(text), flags_(flags) {}
  void findRequiredLiterals();
  // The pattern's own matcher, set to input.
  Matcher& ownMatcher(const String& input);
  void assignFailureSlots();

  // Nodes live in an arena that starts inside the pattern, so compiling a
  // short pattern allocates next to nothing; ~PatternT destroys them.
  alignas(std::max_align_t) std::byte arenaBuffer_[1536];
  std::pmr::monotonic_buffer_resource arena_{arenaBuffer_, sizeof arenaBuffer_};
  std::pmr::vector<Node*> nodes_{&arena_};  // every node of the graph
  std::unique_ptr<Matcher> matcher_;        // made on first use
  Node* head_ = nullptr;
  String text_;
  int groupCount_ = 0;
  int hiddenCount_ = 0;  // minus the number of non-capturing groups
  unsigned flags_;
  int failureSlots_ = 0;
  // Literal texts that every match holds, in order of appearance.
  std::vector<String> requiredLiterals_;
};

using Pattern = PatternT<char>;
using UPattern = PatternT<wchar_t>;

}  // namespace fchba
