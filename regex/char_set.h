// A set of characters for the pattern parser and the class nodes. The
// values 0 to 255 live in a bitmap; wide code points above 255 live in
// sorted, disjoint, non-adjacent intervals, so a set such as
// [\x0000-\xFFFF] or the complement of a small set costs a few words, not
// one entry per code point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fchba {

class CharSet {
 public:
  static constexpr uint32_t kLowEnd = 256;  // the bitmap holds 0..255

  bool contains(uint32_t c) const {
    if (c < kLowEnd) return (low_[c >> 6] >> (c & 63)) & 1;
    return containsHigh(c);
  }
  bool empty() const { return low_ == std::array<uint64_t, 4>{} && high_.empty(); }
  // Number of members (saturates at SIZE_MAX, which no real set reaches).
  size_t count() const;
  // The only member, when there is exactly one.
  bool single(uint32_t* member) const;

  void add(uint32_t c) {
    if (c < kLowEnd) low_[c >> 6] |= uint64_t{1} << (c & 63);
    else addRange(c, c);
  }
  // Adds lo..hi inclusive; nothing when hi < lo.
  void addRange(uint32_t lo, uint32_t hi);
  void unite(const CharSet& other);
  void intersect(const CharSet& other);
  // Every value 0..255 that is not a member; members above 255 are dropped.
  void complementLow();
  // Adds the other case of every ASCII letter member.
  void addOtherCases();
  // Replaces every member A..Z by its lower-case letter.
  void lowerCase();

  bool operator==(const CharSet&) const = default;

 private:
  bool containsHigh(uint32_t c) const;

  std::array<uint64_t, 4> low_{};
  std::vector<std::pair<uint32_t, uint32_t>> high_;  // inclusive bounds, >= 256
};

}  // namespace fchba
