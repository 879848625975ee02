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
  // How the text after "(" opened: a level to parse, a whole node already
  // built (a look-behind, or "(?flags)" alone), or a syntax error.
  enum class Opening { Level, Whole, Failed };

  // One level: the whole pattern, a group, or an alternative after "|";
  // its first node, with its last in *end, or null after a syntax error.
  Node* parseSequence(Open open, const Level* outer, Node** end);
  // After "(": the group's kind into *level and its first node into *node.
  Opening openGroup(int g, Level* level, Node** node);
  // After "(?" with no other marker: flag letters, then ":" or ")".
  Opening readInlineFlags(Level* level, Node** node);
  // At ")": the node that stands for the level, its last in *last; null
  // after a syntax error.
  Node* closeLevel(const Level& level, Node* head, Node* current, Node** last);
  // At "|": the rest of the level becomes the other alternative; *head
  // becomes the choice between both and *current the node after it.
  bool appendAlternative(const Level& level, Node** head, Node** current);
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
