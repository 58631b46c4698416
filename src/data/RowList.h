/*
 * Holds rowids in table order as a list of vectors, with starts_ giving the first row of each, so
 * an insertion or removal shifts entries inside one block and then renumbers the later starts. A
 * bulk build calls push_back repeatedly and then finish; until finish runs, starts_ is out of date
 * and lookups by row cannot be used. Lookup by rowid has no index and scans the blocks.
 */
#pragma once
// Internal: the ordered list of rowids of a table view, kept in blocks so that placing one
// stored record into a list of a million costs a few microseconds instead of moving megabytes.

#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <vector>

namespace pajak {

class RowList {
public:
    static constexpr std::size_t kBlock = 4096;

    void clear()
    {
        blocks_.clear();
        starts_.clear();
        size_ = 0;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Appending, for the one-pass build; call finish() when done.
    void push_back(qint64 rowid)
    {
        // Blocks built here stop at 4096 entries, which leaves room for later insertions before a
        // split.
        if (blocks_.empty() || blocks_.back().size() >= kBlock) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlock);
        }
        blocks_.back().push_back(rowid);
        ++size_;
    }
    void finish() { restart(0); }

    // `row` must be below size(). With starts 0 and 4096, row 5000 is entry 904 of block 1.
    qint64 at(std::size_t row) const
    {
        const std::size_t b = blockOf(row);
        return blocks_[b][row - starts_[b]];
    }

    void insert(std::size_t row, qint64 rowid)
    {
        if (blocks_.empty()) {
            blocks_.emplace_back();
            starts_.push_back(0);
        }
        // A row at or past the end is appended to the last block.
        const std::size_t b = row >= size_ ? blocks_.size() - 1 : blockOf(row);
        auto& block = blocks_[b];
        block.insert(block.begin() + std::ptrdiff_t(std::min(row - starts_[b], block.size())), rowid);
        ++size_;
        // At 8192 entries the block splits into two of 4096; the 0 put in starts_ holds the place
        // until restart.
        if (block.size() >= 2 * kBlock) {
            std::vector<qint64> tail(block.begin() + std::ptrdiff_t(kBlock), block.end());
            block.resize(kBlock);
            blocks_.insert(blocks_.begin() + std::ptrdiff_t(b) + 1, std::move(tail));
            starts_.insert(starts_.begin() + std::ptrdiff_t(b) + 1, 0);
        }
        restart(b);
    }

    void erase(std::size_t row)
    {
        const std::size_t b = blockOf(row);
        auto& block = blocks_[b];
        block.erase(block.begin() + std::ptrdiff_t(row - starts_[b]));
        --size_;
        if (block.empty()) {
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(b));
            starts_.erase(starts_.begin() + std::ptrdiff_t(b));
        }
        // Begins one block back, whose start is still right even when block b was removed.
        restart(b == 0 ? 0 : b - 1);
    }

    // The row holding `rowid`; tries `hint` first.
    std::optional<std::size_t> indexOf(qint64 rowid, std::ptrdiff_t hint = -1) const
    {
        // A right hint saves the scan; a stale one costs only a lookup.
        if (hint >= 0 && std::size_t(hint) < size_ && at(std::size_t(hint)) == rowid) return std::size_t(hint);
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const auto& block = blocks_[b];
            auto it = std::find(block.begin(), block.end(), rowid);
            if (it != block.end()) return starts_[b] + std::size_t(it - block.begin());
        }
        return std::nullopt;
    }

private:
    std::size_t blockOf(std::size_t row) const
    {
        // The first start is 0, so in a non-empty list the step back never passes block 0.
        auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
        return std::size_t(it - starts_.begin()) - 1;
    }
    void restart(std::size_t from)
    {
        starts_.resize(blocks_.size());
        // Starts before `from` are kept, so callers pass a block whose own start has not changed.
        std::size_t start = from == 0 || from >= blocks_.size() ? 0 : starts_[from];
        if (from >= blocks_.size()) from = 0;
        for (std::size_t b = from; b < blocks_.size(); ++b) {
            starts_[b] = start;
            start += blocks_[b].size();
        }
    }

    std::vector<std::vector<qint64>> blocks_;
    std::vector<std::size_t> starts_;  // first row of each block
    std::size_t size_ = 0;
};

} // namespace pajak
