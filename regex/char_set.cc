/*
 * Keeps a character set as a 256-bit bitmap for 0..255 plus a sorted list of disjoint,
 * non-touching intervals above 255, and implements the queries and edits the header declares. Any
 * edit that reaches above 255 goes through addRange. addRange rebuilds the interval list so that
 * it stays ordered, which the binary search in containsHigh relies on.
 */
#include "regex/char_set.h"

#include <algorithm>
#include <bit>

namespace fchba {

size_t CharSet::count() const {
  size_t n = 0;
  for (uint64_t word : low_) n += std::popcount(word);
  // Each interval holds hi - lo + 1 members, computed in size_t so the +1 cannot wrap 32 bits when
  // hi is 0xFFFFFFFF.
  for (const auto& [lo, hi] : high_) n += size_t{hi} - lo + 1;
  return n;
}

bool CharSet::single(uint32_t* member) const {
  if (count() != 1) return false;
  for (size_t w = 0; w < low_.size(); ++w) {
    if (low_[w] != 0) {
      *member = static_cast<uint32_t>(64 * w + std::countr_zero(low_[w]));
      return true;
    }
  }
  *member = high_.front().first;
  return true;
}

bool CharSet::containsHigh(uint32_t c) const {
  // upper_bound finds the first interval starting above c. The one before it is the last interval
  // starting at or below c, and c is a member only if it does not pass that interval's end.
  auto it = std::upper_bound(high_.begin(), high_.end(), c,
                             [](uint32_t value, const auto& range) { return value < range.first; });
  return it != high_.begin() && c <= std::prev(it)->second;
}

void CharSet::addRange(uint32_t lo, uint32_t hi) {
  if (hi < lo) return;
  // Values below 256 are set bit by bit, and only the part from 256 upward becomes an interval.
  for (uint32_t c = lo; c <= hi && c < kLowEnd; ++c) low_[c >> 6] |= uint64_t{1} << (c & 63);
  if (hi < kLowEnd) return;
  lo = std::max(lo, kLowEnd);
  // Merge the new interval with every interval it overlaps or touches.
  std::vector<std::pair<uint32_t, uint32_t>> merged;
  merged.reserve(high_.size() + 1);
  bool placed = false;
  for (const auto& range : high_) {
    // Bounds are widened to 64 bits so that adding 1 to 0xFFFFFFFF cannot wrap. Example: with
    // 0x100..0x1FF and 0x300..0x3FF held, adding 0x200..0x2FF touches both, widens to
    // 0x100..0x3FF, and is pushed once after the loop.
    if (uint64_t{range.second} + 1 < lo) {
      merged.push_back(range);
    } else if (uint64_t{hi} + 1 < range.first) {
      if (!placed) merged.emplace_back(lo, hi), placed = true;
      merged.push_back(range);
    } else {
      lo = std::min(lo, range.first);
      hi = std::max(hi, range.second);
    }
  }
  if (!placed) merged.emplace_back(lo, hi);
  std::sort(merged.begin(), merged.end());
  high_ = std::move(merged);
}

void CharSet::unite(const CharSet& other) {
  for (size_t i = 0; i < low_.size(); ++i) low_[i] |= other.low_[i];
  // Intervals go through addRange so that they merge with the ones already held.
  for (const auto& [lo, hi] : other.high_) addRange(lo, hi);
}

void CharSet::intersect(const CharSet& other) {
  for (size_t i = 0; i < low_.size(); ++i) low_[i] &= other.low_[i];
  std::vector<std::pair<uint32_t, uint32_t>> common;
  size_t i = 0, j = 0;
  // The interval that ends first cannot overlap anything later in the other list, so it is the one
  // advanced.
  while (i < high_.size() && j < other.high_.size()) {
    uint32_t lo = std::max(high_[i].first, other.high_[j].first);
    uint32_t hi = std::min(high_[i].second, other.high_[j].second);
    if (lo <= hi) common.emplace_back(lo, hi);
    if (high_[i].second < other.high_[j].second) ++i;
    else ++j;
  }
  high_ = std::move(common);
}

void CharSet::complementLow() {
  for (uint64_t& word : low_) word = ~word;
  // The complement's universe is 0..255, so every interval goes.
  high_.clear();
}

void CharSet::addOtherCases() {
  for (uint32_t c = 'a'; c <= 'z'; ++c) {
    uint32_t upper = c - 'a' + 'A';
    // A letter in either case brings in both cases.
    if (contains(c) || contains(upper)) add(c), add(upper);
  }
}

void CharSet::lowerCase() {
  for (uint32_t upper = 'A'; upper <= 'Z'; ++upper) {
    if (!contains(upper)) continue;
    // The capital's bit is cleared directly on the bitmap.
    low_[upper >> 6] &= ~(uint64_t{1} << (upper & 63));
    add(upper - 'A' + 'a');
  }
}

}  // namespace fchba
