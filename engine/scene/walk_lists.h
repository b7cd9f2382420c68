#pragma once
// The behaviours the frame walks. Each walked phase keeps a dense list of only the behaviours
// that have work in it (a Start not yet run, a hook the type overrides), in the order they joined
// the world, so a pool of switched-off objects or a crowd without LateUpdate costs that walk
// nothing. Changes made during a walk follow engine/scene/frame_order.h: the walk sees the
// behaviours that joined before it began, each as it is when the walk reaches it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scene/behaviour.h"

namespace engine {

class WalkLists {
public:
    enum Walk : uint8_t { kStart, kUpdate, kLateUpdate, kFixedUpdate, kWalks };

    // Takes `b` in as the newest behaviour of the world and files it by its state.
    void Join(Behaviour& b);
    // Refiles `b` after it was switched on or off or destroyed; another world's is left alone.
    void Note(Behaviour& b);
    // Takes `b` off the Start list: its Start has run.
    void Started(Behaviour& b);
    // Frees the places of destroyed behaviours; never during a walk.
    void Compact();
    // Forgets every behaviour (the world's teardown).
    void Clear();
    // How many behaviours have joined so far, the destroyed ones included.
    uint64_t JoinedCount() const { return nextOrder_; }

    // Calls f(Behaviour&) on the behaviours on `walk`'s list that joined before this call, in
    // the order they joined. One switched on while the walk runs is reached if the walk has not
    // passed it yet; one switched off or destroyed is not reached any more.
    template <class F>
    void Run(Walk walk, F&& f);
    // Calls f(Behaviour&) on every behaviour not destroyed, in the order they joined.
    template <class F>
    void ForEachLive(F&& f) const {
        for (const Entry& e : live_)
            if (e.behaviour) f(*e.behaviour);
    }
    // The first behaviour not destroyed for which pred(Behaviour&) holds, or nullptr.
    template <class P>
    Behaviour* FindLive(P&& pred) const {
        for (const Entry& e : live_)
            if (e.behaviour && pred(*e.behaviour)) return e.behaviour;
        return nullptr;
    }
    // Calls f(Behaviour&) on every behaviour that is active and enabled, in the order they
    // joined, allocating nothing.
    template <class F>
    void ForEachActive(F&& f) const {
        for (const Entry& e : live_)
            if (e.behaviour && (e.behaviour->walkIn_ & kActiveBit)) f(*e.behaviour);
    }

private:
    // The walk bits of Behaviour::walkIn_ are 1 << Walk; these two follow them.
    static constexpr uint8_t kActiveBit = 1 << kWalks;
    static constexpr uint8_t kLiveBit = 2 << kWalks;

    // A place taken out keeps its order (so the list stays sorted) and loses its behaviour.
    struct Entry {
        uint64_t order = 0;
        Behaviour* behaviour = nullptr;
    };
    struct List {
        std::vector<Entry> items;  // sorted by order
        // Behaviours filed out of order since the list was last walked; merged in before the
        // next walk, so switching a pooled object on costs no shifting of the whole list.
        std::vector<Entry> pending;
        std::size_t holes = 0;  // places taken out of items
        bool walking = false;
        std::size_t cursor = 0;  // the place the walk has reached
        uint64_t limit = 0;      // the walk covers the orders below this
    };
    void Add(List& l, Behaviour& b);
    void Remove(List& l, Behaviour& b);
    // Drops the places taken out and merges the pending entries in.
    static void Settle(List& l);
    static void TakeOut(std::vector<Entry>& items, const Behaviour& b, std::size_t& holes);

    List walks_[kWalks];
    std::vector<Entry> live_;  // every behaviour not destroyed; only ever appended to
    std::size_t liveHoles_ = 0;
    uint64_t nextOrder_ = 0;
};

template <class F>
void WalkLists::Run(Walk walk, F&& f) {
    List& l = walks_[walk];
    Settle(l);
    l.limit = nextOrder_;
    // A hook's exception is caught inside f; anything else still leaves the list walkable.
    struct Walking {
        List& l;
        explicit Walking(List& list) : l(list) { l.walking = true; }
        ~Walking() { l.walking = false; }
    } walking(l);
    // By index and by value: a behaviour switched on ahead of the walk is put into the list.
    for (l.cursor = 0; l.cursor < l.items.size(); ++l.cursor) {
        const Entry e = l.items[l.cursor];
        if (e.order >= l.limit) break;
        if (e.behaviour) f(*e.behaviour);
    }
}

}  // namespace engine
