#pragma once

#include "Storage.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace zv::server {

// The rankings read since the last result was stored. The board is read far more often than
// results arrive, and between two results every reader would get the same rows; so a ranking is
// read from the database once per change. Correctness rests on the order of events: a reader
// notes the generation before it queries, and the writer advances the generation only after its
// commit, so a stored entry never hides a result whose caller has been answered. Valid for a
// database that only this process writes, which is the embedded database's case.
class RankingCache {
public:
    using Rows = std::shared_ptr<const std::vector<RankingRow>>;

    // At most this many distinct rankings are kept; past it the cache starts afresh.
    static constexpr std::size_t MAX_ENTRIES = 256;

    // The current generation; note it before querying the database.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // The rows of this ranking when they were read in the current generation.
    Rows find(RankingOrder order, std::optional<int> stage_id, int limit) const;

    // Keeps rows read at `generation`; ignored when a result has been stored since.
    void store(RankingOrder order, std::optional<int> stage_id, int limit, std::uint64_t generation, Rows rows);

    // Forgets every ranking: call after a result has been committed, before its caller is answered.
    void invalidate();

private:
    using Key = std::tuple<int, int, int>;
    struct Entry {
        std::uint64_t generation = 0;
        Rows rows;
    };
    static Key _key(RankingOrder order, std::optional<int> stage_id, int limit);

    std::atomic<std::uint64_t> generation_{1};
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

}  // namespace zv::server
