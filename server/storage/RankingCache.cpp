/*
 * Serves repeated ranking reads from memory; each entry remembers its generation, and invalidate
 * makes every older entry unreachable without erasing it.
 */
#include "RankingCache.h"

#include <utility>

namespace zv::server {

RankingCache::Key RankingCache::_key(RankingOrder order, std::optional<int> stage_id, int limit) {
    return {static_cast<int>(order), stage_id.value_or(0), limit};
}

RankingCache::Rows RankingCache::find(RankingOrder order, std::optional<int> stage_id, int limit) const {
    // The atomic is read before taking the lock; find never blocks invalidate.
    const std::uint64_t current = generation();
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(_key(order, stage_id, limit));
    if (found == entries_.end() || found->second.generation != current) {
        return nullptr;
    }
    return found->second.rows;
}

void RankingCache::store(RankingOrder order, std::optional<int> stage_id, int limit, std::uint64_t generation,
                         Rows rows) {
    const std::lock_guard lock(mutex_);
    // Rechecked under the lock: a reader that noted generation 5, queried, then saw a commit raise
    // it to 6 stores nothing.
    if (generation != this->generation()) {
        return;
    }
    // No single entry is evicted; the whole map is emptied.
    if (entries_.size() >= MAX_ENTRIES) {
        entries_.clear();
    }
    entries_[_key(order, stage_id, limit)] = Entry{generation, std::move(rows)};
}

void RankingCache::invalidate() { generation_.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace zv::server
