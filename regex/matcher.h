// A matcher applies one compiled pattern to one input text and holds the
// results of its latest search. It keeps a pointer to its pattern, which
// must outlive it.
#pragma once

#include <string>
#include <vector>

#include "regex/match_state.h"

namespace fchba {

template <class Ch>
class PatternT;

template <class Ch>
class MatcherT {
 public:
  using String = std::basic_string<Ch>;

  MatcherT(const PatternT<Ch>* pattern, const String& input);
  MatcherT(const MatcherT&) = delete;
  MatcherT& operator=(const MatcherT&) = delete;

  // True when the pattern matches the whole input.
  bool wholeMatch();
  // Searches from the start of the input.
  bool findFirst();
  // Searches after the previous match (an empty match moves on by one); the
  // first call searches from the start. Once a search has failed, further
  // calls keep failing until restart, setInput, wholeMatch or findFirst.
  bool findNext();
  // The text of every match, in order.
  std::vector<String> findAll();
  void restart();
  void setInput(const String& text);
  String getInput() const { return input_; }

  // -1 for an index out of range or a group that did not take part.
  int groupStart(int group) const;
  int groupEnd(int group) const;
  // Empty for an index out of range or a group that did not take part.
  String groupText(int group) const;
  // Groups 1.. (0.. with includeWhole) of the latest match.
  std::vector<String> groupTexts(bool includeWhole) const;
  // The template with "\N" replaced by group N's text; "\c" stands for c.
  String expandReplacement(const String& replacement) const;

  // For the nodes during a search.
  MatchState& state() { return state_; }

 private:
  // Runs the pattern from pos; -1 when there is no match.
  int search(int pos);

  const PatternT<Ch>* pattern_;
  String input_;
  MatchState state_;
  bool found_ = false;
  bool exhausted_ = false;
};

using Matcher = MatcherT<char>;
using UMatcher = MatcherT<wchar_t>;

}  // namespace fchba
