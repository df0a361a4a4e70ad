// The owner of running tweens, keyed by handle. The process-wide instance behind the TweenRegistry functions is
// one of these; a separate instance serves where a fresh numbering is needed.
#pragma once

#include "foundation/ITween.h"

#include <vector>

namespace tavmere
{

class CTweenRegistry
{
public:
    // Handles count up from firstHandle; 0 is never issued.
    explicit CTweenRegistry(int firstHandle = 1);
    // Deletes every tween still held, without setters or callbacks.
    ~CTweenRegistry();

    CTweenRegistry(const CTweenRegistry &) = delete;
    CTweenRegistry &operator=(const CTweenRegistry &) = delete;

    // Takes ownership and returns the new handle. A tween added during Update is first updated by the next one.
    // A null tween is refused with 0.
    int Add(ITween *tween);
    bool Exists(int handle) const;
    // True when no tween runs or waits for its first update: nothing of this registry changes with the clock.
    bool IsEmpty() const;
    ITween *Find(int handle) const;
    void Cancel(int handle);
    void Finish(int handle);
    // Updates every tween with the time stamp and deletes the ones that report finished.
    void Update(unsigned int now);
    // Deletes every active tween without setters or callbacks.
    void Clear();

private:
    struct Entry
    {
        int handle;
        ITween *tween; // null between its deletion during Update and the end of that Update
    };

    static const Entry *Lookup(const std::vector<Entry> &entries, int handle);
    static void InsertSorted(std::vector<Entry> &entries, Entry entry);
    bool InUse(int handle) const;
    int IssueHandle();

    // Both kept sorted by handle. Handles only grow (until the counter wraps), so adding is an append.
    std::vector<Entry> m_active;
    std::vector<Entry> m_pending;
    bool m_updating = false;
    bool m_wrapped = false;
    int m_nextHandle;
};

} // namespace tavmere
