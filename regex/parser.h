// Turns a pattern text into the node graph of a PatternT.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "regex/nodes.h"
#include "regex/parse_cursor.h"

namespace fchba {

template <class Ch>
class PatternT;

// Process-wide registry of sub-patterns for {name}: name -> (text, flags).
template <class Ch>
std::map<std::basic_string<Ch>, std::pair<std::basic_string<Ch>, unsigned>>& NamedPatterns();

template <class Ch>
class ParserT {
 public:
  using String = std::basic_string<Ch>;
  using Node = NFANodeT<Ch>;

  explicit ParserT(PatternT<Ch>& pattern);
  // Builds the graph; false after a syntax error (reported).
  bool parse();

 private:
  // What a level of parseSequence belongs to.
  enum class Owner { Top, Capturing, NonCapturing, LookAhead, Atomic };
  struct Level {
    Owner owner = Owner::Top;
    bool alternative = false;  // one alternative after a "|"
    int index = 0;             // group index of a capturing or non-capturing group
    bool positive = true;      // lookahead kind
  };
  enum class Open { Top, Group, Alternative };

  Node* parseSequence(Open open, const Level* outer, Node** end);
  Node* parseAtom(Ch c);
  Node* parseEscapeAtom();
  bool readQuantifier(int* min, int* max, int* kind);
  Node* parseQuantifier(Node* atom);
  Node* parseGroupQuantifier(Node* head, Node* tail, int index);
  bool parseBraces(int* min, int* max);
  Node* parseBackReference();
  Node* parseQuoted();
  Node* parseLookBehind(bool positive);
  Node* parseNamedReference(Node** end);

  template <class NodeType, class... Args>
  NodeType* registerNode(Args&&... args);
  Node* classNode(const CharSet& set, bool inverted);

  PatternT<Ch>& pattern_;
  String text_;  // the text being read: the pattern's, or a {name} expansion's
  ParseCursor<Ch> cursor_;
};

}  // namespace fchba
