// These nodes drive a backtracking matcher: the "NFA" in their names is a
// name only, no automaton is built or simulated.
//
// The nodes of a compiled pattern. Each node matches its own piece of the
// pattern at a position of the input and hands over to its successor:
// match() returns the end of a complete match of the rest of the pattern,
// or -1. Nodes hold no per-search state; that lives in the matcher's
// MatchState, and every node undoes its changes when its continuation
// fails.
//
// One implementation serves both engines: NFAxxxNodeT<char> is the narrow
// node NFAxxxNode, NFAxxxNodeT<wchar_t> the wide node NFAxxxUNode.
#pragma once

#include <set>
#include <string>

#include "regex/char_set.h"

namespace fchba {

template <class Ch>
class MatcherT;

template <class Ch>
class NFANodeT {
 public:
  using String = std::basic_string<Ch>;
  using Matcher = MatcherT<Ch>;

  virtual ~NFANodeT() = default;
  // Records this node and everything reachable from it. The chain is
  // walked in a loop; only nested sub-graphs recurse.
  virtual void collectNodes(std::set<const NFANodeT*>& nodes) const;
  // Lets the node's sub-graphs (inner, alternatives) collect themselves.
  virtual void collectInner(std::set<const NFANodeT*>&) const {}
  virtual int match(const String& input, Matcher& matcher, int pos) const = 0;
  // Debug print of this node and its successors on standard output. The
  // chain is walked in a loop; only nested sub-graphs recurse.
  virtual void dump(int indent) const;
  // This node's own lines (and its sub-graphs).
  virtual void dumpSelf(int indent) const;
  // False for a node whose successor the dump does not follow.
  virtual bool dumpContinues() const { return true; }
  virtual bool isGroupHead() const { return false; }
  virtual bool isStartOfInput() const { return false; }
  // True for a node whose outcome depends on what the match captured or
  // counted before reaching it (back references, group loops).
  virtual bool readsMatchHistory() const { return false; }
  // Gives the node a failure interval of the match state if it keeps one
  // (greedy character loops), counting on from *slots.
  virtual void takeFailureSlot(int*) {}

  // Nodes that match exactly one character (characters and classes): a
  // repetition of them runs as a loop instead of recursing.
  virtual bool isSingleChar() const { return false; }
  virtual bool matchesOne(Ch) const { return false; }
  // True when matchesOne holds for every character ("." under DotAll).
  virtual bool matchesEveryChar() const { return false; }
  // End of the run of matching characters from pos, at most up to limit.
  int scanOnes(const String& input, int pos, int limit) const;
  // False when no match through this node can start at pos; a cheap test
  // that lets loops and searches skip hopeless positions.
  virtual bool mayStartAt(const String& input, int pos) const;
  // "NFACharNode" or "NFACharUNode".
  std::string className() const;

  // How the node takes part in the chain that every match passes, for the
  // required-literal shortcut of searches.
  enum class Role {
    kZeroWidth,  // consumes nothing
    kLiteral,    // consumes exactly the text that appendLiteral gives
    kVarying,    // consumes an unknown amount
    kGroupLoop,  // a loop prologue: what follows the group comes after next
    kBranch,     // alternatives: the chain cannot be followed past it
  };
  virtual Role role() const { return Role::kVarying; }
  virtual void appendLiteral(String&) const {}

  // Runs node at pos unless the stack is too deep or the attempt was
  // abandoned; every step of a match goes through here.
  static int step(const NFANodeT* node, const String& input, Matcher& matcher, int pos);

  NFANodeT* next = nullptr;

 protected:
  virtual const char* kind() const = 0;
  void dumpLine(int indent, const std::string& text) const;
};

#define FCHBA_NODE_KIND(Name) \
 protected:                   \
  const char* kind() const override { return Name; }

template <class Ch>
class NFAStartNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  FCHBA_NODE_KIND("Start")
};

template <class Ch>
class NFAEndNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  FCHBA_NODE_KIND("End")
};

template <class Ch>
class NFASubStartNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  FCHBA_NODE_KIND("SubStart")
};

template <class Ch>
class NFAAcceptNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  FCHBA_NODE_KIND("Accept")
};

template <class Ch>
class NFACharNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kLiteral; }
  void appendLiteral(typename NFANodeT<Ch>::String& text) const override { text += ch; }
  explicit NFACharNodeT(Ch c) : ch(c) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool isSingleChar() const override { return true; }
  bool matchesOne(Ch c) const override { return c == ch; }
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  Ch ch;
  FCHBA_NODE_KIND("Char")
};

template <class Ch>
class NFACICharNodeT : public NFANodeT<Ch> {
 public:
  explicit NFACICharNodeT(Ch c);  // stores the lower-case form
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool isSingleChar() const override { return true; }
  bool matchesOne(Ch c) const override;
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  Ch ch;
  FCHBA_NODE_KIND("CIChar")
};

template <class Ch>
class NFAClassNodeT : public NFANodeT<Ch> {
 public:
  NFAClassNodeT(const CharSet& set, bool isInverted) : inverted(isInverted), members(set) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool isSingleChar() const override { return true; }
  bool matchesOne(Ch c) const override;
  bool matchesEveryChar() const override { return everyChar_; }
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  bool inverted;
  CharSet members;

 private:
  bool everyChar_ = inverted && members.empty();
  FCHBA_NODE_KIND("Class")
};

template <class Ch>
class NFACIClassNodeT : public NFANodeT<Ch> {
 public:
  // The members are stored lower-cased.
  NFACIClassNodeT(const CharSet& set, bool isInverted);
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;  // prints no line of its own
  bool isSingleChar() const override { return true; }
  bool matchesOne(Ch c) const override;
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  bool inverted;
  CharSet members;
  FCHBA_NODE_KIND("CIClass")
};

template <class Ch>
class NFAQuoteNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kLiteral; }
  void appendLiteral(typename NFANodeT<Ch>::String& text) const override { text += literal; }
  explicit NFAQuoteNodeT(const std::basic_string<Ch>& text) : literal(text) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  std::basic_string<Ch> literal;
  FCHBA_NODE_KIND("Quote")
};

template <class Ch>
class NFACIQuoteNodeT : public NFANodeT<Ch> {
 public:
  explicit NFACIQuoteNodeT(const std::basic_string<Ch>& text) : literal(text) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  std::basic_string<Ch> literal;
  FCHBA_NODE_KIND("CIQuote")
};

template <class Ch>
class NFAOrNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kBranch; }
  NFAOrNodeT(NFANodeT<Ch>* a, NFANodeT<Ch>* b) : first(a), second(b) {}
  bool dumpContinues() const override { return false; }
  void collectInner(std::set<const NFANodeT<Ch>*>& nodes) const override;
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  NFANodeT<Ch>* first;
  NFANodeT<Ch>* second;
  FCHBA_NODE_KIND("Or")
};

template <class Ch>
class NFALookAheadNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  NFALookAheadNodeT(bool isPositive, NFANodeT<Ch>* sub) : positive(isPositive), inner(sub) {}
  void collectInner(std::set<const NFANodeT<Ch>*>& nodes) const override;
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool positive;
  NFANodeT<Ch>* inner;
  FCHBA_NODE_KIND("LookAhead")
};

template <class Ch>
class NFALookBehindNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  NFALookBehindNodeT(bool isPositive, const std::basic_string<Ch>& text) : positive(isPositive), literal(text) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool positive;
  std::basic_string<Ch> literal;
  FCHBA_NODE_KIND("LookBehind")
};

template <class Ch>
class NFAStartOfLineNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  FCHBA_NODE_KIND("StartOfLine")
};

template <class Ch>
class NFAEndOfLineNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  FCHBA_NODE_KIND("EndOfLine")
};

template <class Ch>
class NFAStartOfInputNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  bool isStartOfInput() const override { return true; }
  FCHBA_NODE_KIND("StartOfInput")
};

template <class Ch>
class NFAEndOfInputNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  explicit NFAEndOfInputNodeT(bool terminatorAllowed) : allowTerminator(terminatorAllowed) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool allowTerminator;
  FCHBA_NODE_KIND("EndOfInput")
};

template <class Ch>
class NFAWordBoundaryNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  explicit NFAWordBoundaryNodeT(bool isPositive) : positive(isPositive) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool positive;
  FCHBA_NODE_KIND("WordBoundary")
};

template <class Ch>
class NFAEndOfMatchNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  FCHBA_NODE_KIND("EndOfMatch")
};

template <class Ch>
class NFAReferenceNodeT : public NFANodeT<Ch> {
 public:
  explicit NFAReferenceNodeT(int index) : group(index) {}
  bool readsMatchHistory() const override { return true; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  int group;
  FCHBA_NODE_KIND("Reference")
};

template <class Ch>
class NFAGroupHeadNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  explicit NFAGroupHeadNodeT(int index) : group(index) {}
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  bool isGroupHead() const override { return true; }
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  int group;
  FCHBA_NODE_KIND("GroupHead")
};

template <class Ch>
class NFAGroupTailNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kZeroWidth; }
  explicit NFAGroupTailNodeT(int index) : group(index) {}
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  int group;
  FCHBA_NODE_KIND("GroupTail")
};

template <class Ch>
class NFAGroupLoopPrologueNodeT : public NFANodeT<Ch> {
 public:
  typename NFANodeT<Ch>::Role role() const override { return NFANodeT<Ch>::Role::kGroupLoop; }
  explicit NFAGroupLoopPrologueNodeT(int index) : group(index) {}
  bool readsMatchHistory() const override { return true; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  int group;
  FCHBA_NODE_KIND("GroupLoopPrologue")
};

enum LoopKind { kGreedyLoop = 0, kLazyLoop = 1, kPossessiveLoop = 2 };

template <class Ch>
class NFAGroupLoopNodeT : public NFANodeT<Ch> {
 public:
  NFAGroupLoopNodeT(int index, int minimum, int maximum, int loopKind, NFANodeT<Ch>* head)
      : group(index), min(minimum), max(maximum), kind_(loopKind), inner(head) {}
  void collectInner(std::set<const NFANodeT<Ch>*>& nodes) const override;
  bool readsMatchHistory() const override { return true; }
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void dumpSelf(int indent) const override;
  int group;
  int min;
  int max;
  int kind_;  // a LoopKind
  NFANodeT<Ch>* inner;
  FCHBA_NODE_KIND("GroupLoop")
};

// Repetition of one node. The inner node's successor is an accept node, so
// inner at p returns the end of one occurrence starting at p.
template <class Ch>
class NFAQuantifierNodeT : public NFANodeT<Ch> {
 public:
  static constexpr int kUnbounded = 2147483647;
  NFAQuantifierNodeT(NFANodeT<Ch>* atom, int minimum, int maximum)
      : min(minimum < 0 ? 0 : minimum), max(maximum), inner(atom), singleInner(atom->isSingleChar()) {}
  void collectInner(std::set<const NFANodeT<Ch>*>& nodes) const override;
  void dumpSelf(int indent) const override;
  bool mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const override;
  int min;
  int max;
  NFANodeT<Ch>* inner;
  // inner->isSingleChar(), asked once.
  bool singleInner;
  // Index of this loop's failure interval in the match state, or -1 when
  // the loop keeps none.
  int failureSlot = -1;

 protected:
  // The mandatory occurrences: their end, or -1.
  int matchMin(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const;
  FCHBA_NODE_KIND("Quantifier")
};

template <class Ch>
class NFAGreedyQuantifierNodeT : public NFAQuantifierNodeT<Ch> {
 public:
  using NFAQuantifierNodeT<Ch>::NFAQuantifierNodeT;
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  void takeFailureSlot(int* slots) override {
    if (this->singleInner && this->min < this->max) this->failureSlot = (*slots)++;
  }
  // Longest repetition first, giving back one occurrence at a time.
  virtual int matchMore(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos, int count) const;
  FCHBA_NODE_KIND("GreedyQuantifier")
};

template <class Ch>
class NFALazyQuantifierNodeT : public NFAQuantifierNodeT<Ch> {
 public:
  using NFAQuantifierNodeT<Ch>::NFAQuantifierNodeT;
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  FCHBA_NODE_KIND("LazyQuantifier")
};

template <class Ch>
class NFAPossessiveQuantifierNodeT : public NFAQuantifierNodeT<Ch> {
 public:
  using NFAQuantifierNodeT<Ch>::NFAQuantifierNodeT;
  int match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const override;
  FCHBA_NODE_KIND("PossessiveQuantifier")
};

#undef FCHBA_NODE_KIND

// The narrow node classes NFAxxxNode and their wide twins NFAxxxUNode.
#define FCHBA_NODE_NAMES(Kind)                    \
  using NFA##Kind##Node = NFA##Kind##NodeT<char>; \
  using NFA##Kind##UNode = NFA##Kind##NodeT<wchar_t>;
using NFANode = NFANodeT<char>;
using NFAUNode = NFANodeT<wchar_t>;
FCHBA_NODE_NAMES(Start)
FCHBA_NODE_NAMES(End)
FCHBA_NODE_NAMES(SubStart)
FCHBA_NODE_NAMES(Accept)
FCHBA_NODE_NAMES(Char)
FCHBA_NODE_NAMES(CIChar)
FCHBA_NODE_NAMES(Class)
FCHBA_NODE_NAMES(CIClass)
FCHBA_NODE_NAMES(Quote)
FCHBA_NODE_NAMES(CIQuote)
FCHBA_NODE_NAMES(Or)
FCHBA_NODE_NAMES(LookAhead)
FCHBA_NODE_NAMES(LookBehind)
FCHBA_NODE_NAMES(StartOfLine)
FCHBA_NODE_NAMES(EndOfLine)
FCHBA_NODE_NAMES(StartOfInput)
FCHBA_NODE_NAMES(EndOfInput)
FCHBA_NODE_NAMES(WordBoundary)
FCHBA_NODE_NAMES(EndOfMatch)
FCHBA_NODE_NAMES(Reference)
FCHBA_NODE_NAMES(GroupHead)
FCHBA_NODE_NAMES(GroupTail)
FCHBA_NODE_NAMES(GroupLoopPrologue)
FCHBA_NODE_NAMES(GroupLoop)
FCHBA_NODE_NAMES(Quantifier)
FCHBA_NODE_NAMES(GreedyQuantifier)
FCHBA_NODE_NAMES(LazyQuantifier)
FCHBA_NODE_NAMES(PossessiveQuantifier)
#undef FCHBA_NODE_NAMES

}  // namespace fchba
