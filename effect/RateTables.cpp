#include "effect/RateTables.h"

#include <cmath>

#include "effect/ParameterUnits.h"

// The table's entries, read in place.
class RateTables::TableReader : public StageSource {
public:
    explicit TableReader(const RateTables& tables) : tables_(tables) {}
    bool tableStage(int k, MatchedStage& out) const override {
        out = tables_.load<MatchedStage>(offsetof(Contents, table) + static_cast<std::size_t>(k) * sizeof(MatchedStage));
        return !std::isnan(out.freqCoef);
    }
    // Corners outside the table (FREQ beyond 0 to 1, which no host sends)
    // are fitted on the grid.
    bool fittedStage(double cornerHz, MatchedStage& out) const override {
        return matchStage(cornerHz, tables_.load<MatchGrid>(offsetof(Contents, grid)), out);
    }

private:
    const RateTables& tables_;
};

void RateTables::rebuild(float rate) {
    Contents c{};
    c.design = deriveRateDesign(rate);
    c.grid = matchGrid(rate);
    // Only rates that match stages need the table.
    const bool matching = rate != design::kRate && rate <= kHighestAirRate;
    for (int k = 0; k < stagetable::kCorners; ++k) {
        MatchedStage& s = c.table[k];
        if (!matching || !matchStage(stagetable::cornerAt(k), c.grid, s)) s = {NAN, NAN, NAN};
    }
    std::uint32_t w[kWords] = {};
    std::memcpy(w, &c, sizeof c);

    std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    while ((sequence & 1u) != 0 ||
           !sequence_.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
        sequence = sequence_.load(std::memory_order_relaxed);
    // A reader that sees any of the new words sees the odd count after:
    // each is released after it.
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(w[i], std::memory_order_release);
    sequence_.store(sequence + 2, std::memory_order_release);
}

bool RateTables::freqDesign(float freqParam, FreqDesign& out) const {
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1u) != 0) return false;
    // Every word is acquired, so the count is read again after them all.
    out = deriveFreqDesign(freqParam, load<RateDesign>(offsetof(Contents, design)), TableReader(*this));
    return sequence_.load(std::memory_order_relaxed) == before;
}
