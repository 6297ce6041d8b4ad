// Picks items at random from the ones used least so far, never the item picked
// last while another exists. A plain uniform draw lets one crackle sound or
// one place come up again and again while others wait for minutes; this one
// gives every item once before any item twice.
//
// Main thread only: every selector of one item type shares one scratch list
// of candidates, so a draw must end before the next of that type begins.
#pragma once

#include <climits>
#include <cstdlib>
#include <vector>

template <class T> class LeastUsedRandomSelector
{
public:
    LeastUsedRandomSelector() = default;

    // The new item starts unused; the next draw has no current item, so it
    // may repeat the one drawn just before.
    void Add(const T& item)
    {
        m_Items.push_back(item);
        m_UseCounts.push_back(0);
        m_nCurrent = -1;
    }

    // Draws, counts the draw and returns the item; an empty selector gives a
    // default item (0 or null), which callers must not use as an item.
    T& Next()
    {
        Advance();
        if (m_nCurrent >= 0 && m_nCurrent < static_cast<int>(m_Items.size()))
            return m_Items[m_nCurrent];
        return DefaultItem();
    }

    // Draws and counts the draw.
    void Advance()
    {
        Draw();
        if (m_nCurrent >= 0 && m_nCurrent < static_cast<int>(m_UseCounts.size()))
            ++m_UseCounts[m_nCurrent];
    }

    // Draws without counting; the new current index (unchanged when empty).
    int Choose()
    {
        Draw();
        return m_nCurrent;
    }

    // The indexes a draw may pick: the least used apart from the current one,
    // or the current one when it is the only item.
    std::vector<int>& GetCandidates()
    {
        m_Excluded.push_back(m_nCurrent);
        std::vector<int>& candidates = GetLeastUsed(m_UseCounts);
        if (candidates.empty() && m_nCurrent > -1)
            candidates.push_back(m_nCurrent);
        m_Excluded.pop_back();
        return candidates;
    }

    // Ascending indexes, outside the exclusion list, of the smallest count.
    std::vector<int>& GetLeastUsed(const std::vector<int>& counts)
    {
        std::vector<int>& candidates = Candidates();
        candidates.clear();
        int minimum = INT_MAX;
        for (int i = 0; i < static_cast<int>(counts.size()); ++i)
        {
            if (IsExcluded(i))
                continue;
            if (counts[i] < minimum)
            {
                minimum = counts[i];
                candidates.clear();
                candidates.push_back(i);
            }
            else if (counts[i] == minimum)
                candidates.push_back(i);
        }
        return candidates;
    }

    size_t GetCount() const { return m_Items.size(); }
    bool IsEmpty() const { return m_Items.empty(); }
    int GetCurrentIndex() const { return m_nCurrent; }
    const std::vector<T>& GetItems() const { return m_Items; }
    const std::vector<int>& GetUseCounts() const { return m_UseCounts; }

private:
    void Draw()
    {
        if (m_Items.empty())
            return;
        const std::vector<int>& candidates = GetCandidates();
        const int r = std::rand();
        if (!candidates.empty())
            m_nCurrent = candidates[r % static_cast<int>(candidates.size())];
        else
            m_nCurrent = r % static_cast<int>(m_Items.size());
    }

    bool IsExcluded(int index) const
    {
        for (int excluded : m_Excluded)
            if (excluded == index)
                return true;
        return false;
    }

    static std::vector<int>& Candidates()
    {
        static std::vector<int> s_Candidates;
        return s_Candidates;
    }

    static T& DefaultItem()
    {
        static T s_Default{};
        return s_Default;
    }

    std::vector<T> m_Items;
    std::vector<int> m_UseCounts;
    int m_nCurrent = 0;
    std::vector<int> m_Excluded;
};
