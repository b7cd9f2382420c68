#include "engine/scene/walk_lists.h"

#include <algorithm>

#include "engine/scene/scene_object.h"

namespace engine {

void WalkLists::Join(Behaviour& b) {
    b.walkOwner_ = this;
    b.walkOrder_ = nextOrder_++;
    b.walkHooks_ = b.WalkedHooks();
    b.walkIn_ = kLiveBit;
    live_.push_back({b.walkOrder_, &b});
    // Each list grows with the world, not with the shooting: a frame that switches on more of a
    // pool than any frame before allocates nothing.
    if (live_.capacity() > walks_[0].items.capacity())
        for (List& l : walks_) {
            l.items.reserve(live_.capacity());
            l.pending.reserve(live_.capacity());
        }
    Note(b);
}

void WalkLists::Note(Behaviour& b) {
    if (b.walkOwner_ != this) return;
    uint8_t want = 0;
    if (!b.destroyed_) {
        want |= kLiveBit;
        if (b.ActiveAndEnabled()) {
            want |= kActiveBit;
            if (!b.started_) want |= 1 << kStart;
            if (b.walkHooks_ & Behaviour::kUpdateHook) want |= 1 << kUpdate;
            if (b.walkHooks_ & Behaviour::kLateUpdateHook) want |= 1 << kLateUpdate;
            if (b.walkHooks_ & Behaviour::kFixedUpdateHook) want |= 1 << kFixedUpdate;
        }
    }
    const uint8_t changed = static_cast<uint8_t>(want ^ b.walkIn_);
    if (!changed) return;
    for (int w = 0; w < kWalks; ++w) {
        if (!(changed & (1 << w))) continue;
        if (want & (1 << w))
            Add(walks_[w], b);
        else
            Remove(walks_[w], b);
    }
    if ((changed & kLiveBit) && !(want & kLiveBit)) TakeOut(live_, b, liveHoles_);
    b.walkIn_ = want;
}

void WalkLists::Started(Behaviour& b) {
    if (b.walkOwner_ != this || !(b.walkIn_ & (1 << kStart))) return;
    Remove(walks_[kStart], b);
    b.walkIn_ &= static_cast<uint8_t>(~(1 << kStart));
}

void WalkLists::Add(List& l, Behaviour& b) {
    const Entry e{b.walkOrder_, &b};
    if (l.items.empty() || l.items.back().order < e.order) {
        l.items.push_back(e);
    } else if (l.walking && e.order > l.items[l.cursor].order && e.order < l.limit) {
        // Still ahead of the walk, which must reach it: it takes its place at once.
        const auto from = l.items.begin() + static_cast<std::ptrdiff_t>(l.cursor) + 1;
        l.items.insert(
            std::upper_bound(from, l.items.end(), e.order,
                             [](uint64_t order, const Entry& x) { return order < x.order; }),
            e);
    } else {
        l.pending.push_back(e);
    }
}

void WalkLists::Remove(List& l, Behaviour& b) {
    const std::size_t before = l.holes;
    TakeOut(l.items, b, l.holes);
    if (l.holes != before) return;
    // Not in items: it was filed since the last walk (the order there does not matter).
    for (Entry& p : l.pending)
        if (p.behaviour == &b) {
            p = l.pending.back();
            l.pending.pop_back();
            return;
        }
}

void WalkLists::TakeOut(std::vector<Entry>& items, const Behaviour& b, std::size_t& holes) {
    // A place taken out and the behaviour's new one may share the order: look at each.
    auto it = std::lower_bound(items.begin(), items.end(), b.walkOrder_,
                               [](const Entry& e, uint64_t order) { return e.order < order; });
    for (; it != items.end() && it->order == b.walkOrder_; ++it)
        if (it->behaviour == &b) {
            it->behaviour = nullptr;
            ++holes;
            return;
        }
}

void WalkLists::Settle(List& l) {
    if (l.holes) {
        std::erase_if(l.items, [](const Entry& e) { return !e.behaviour; });
        l.holes = 0;
    }
    if (l.pending.empty()) return;
    std::sort(l.pending.begin(), l.pending.end(),
              [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // Merged from the back into the grown list, which keeps its capacity from frame to frame
    // (std::inplace_merge would allocate a buffer every time).
    std::size_t i = l.items.size(), j = l.pending.size();
    l.items.resize(i + j);
    for (std::size_t out = l.items.size(); j > 0;) {
        if (i > 0 && l.items[i - 1].order > l.pending[j - 1].order)
            l.items[--out] = l.items[--i];
        else
            l.items[--out] = l.pending[--j];
    }
    l.pending.clear();
}

void WalkLists::Compact() {
    if (!liveHoles_) return;
    std::erase_if(live_, [](const Entry& e) { return !e.behaviour; });
    liveHoles_ = 0;
}

void WalkLists::Clear() {
    for (List& l : walks_) l = List{};
    live_.clear();
    liveHoles_ = 0;
}

}  // namespace engine
