/*
 * Ties callbacks to one to five parameter names and calls them with the parameters' values.
 * Binding stores the callback in a multimap under each of its names, creates the parameters that
 * are missing and makes a first call at once. Later calls come from a changed value or from a
 * request to notify, and they work on copies of the table entries. Unbinding picks table keys by
 * regular expression. Rename rules move one-value callbacks to new names and then notify those
 * names.
 */
#include "Engine/TuningControl.h"

#include <set>
#include <tuple>

namespace
{
// The pattern has to cover the entire name: "hud" does not match "hud.x", while "hud\..*" does.
bool MatchesWhole(const std::regex& expression, const std::string& name)
{
    return std::regex_match(name, expression);
}
} // namespace

// Values are read at the moment of the call, in the order of m_Names, so a change to one name also
// delivers the current values of the others. std::apply spreads the array into K separate
// arguments.
template <size_t K>
void TuningControl::CallWithCurrentValues(const CBinding<K>& binding)
{
    std::array<float, K> values;
    for (size_t i = 0; i < K; ++i)
        values[i] = GetValue(binding.m_Names[i]);
    std::apply(binding.m_Callback, values);
}

// Storing the entry under each name lets a change of any one of them find it. A name given twice
// yields two entries, and so two calls per change. The table is filled before the first call, so
// an Unbind made inside the callback already finds the entries.
template <size_t K>
void TuningControl::BindNames(std::multimap<std::string, CBinding<K>>& table, const CBinding<K>& binding)
{
    for (const std::string& name : binding.m_Names)
        table.emplace(name, binding);
    // Missing parameters are created last name first.
    for (size_t i = K; i-- > 0;)
        m_pPathResolver->GetLeaf(binding.m_Names[i], false)->UseFirst();
    // Each name has its leaf by now, so reading the values here creates nothing and the creation
    // order above holds.
    CallWithCurrentValues(binding);
}

// Callbacks may bind or unbind while they run: call copies, never through
// iterators into the tables.
template <size_t K>
void TuningControl::CallEntriesUnder(const std::multimap<std::string, CBinding<K>>& table, const std::string& name)
{
    std::vector<CBinding<K>> bindings;
    auto range = table.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        bindings.push_back(it->second);
    // Works from the copy: a binding that an earlier callback removed is still called in this
    // round. Values are read afresh for each binding, so a change made by one callback reaches the
    // next.
    for (const CBinding<K>& binding : bindings)
        CallWithCurrentValues(binding);
}

// Goes by table entries, not by distinct bindings: a binding on three names is called three times.
template <size_t K>
void TuningControl::CallAllEntries(const std::multimap<std::string, CBinding<K>>& table)
{
    std::vector<CBinding<K>> bindings;
    for (const auto& entry : table)
        bindings.push_back(entry.second);
    for (const CBinding<K>& binding : bindings)
        CallWithCurrentValues(binding);
}

// Hands on the number it was given instead of reading the tree, so the callbacks of one round
// agree even if one of them changes the parameter.
void TuningControl::CallSingleEntriesUnder(const std::string& name, float fValue)
{
    std::vector<std::function<void(float)>> callbacks;
    auto range = m_Callbacks1.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        callbacks.push_back(it->second);
    for (const auto& callback : callbacks)
        callback(fValue);
}

// The callback runs before Bind returns, so whatever it captures must be ready by then. A
// parameter that does not exist yet is created with 0.
void TuningControl::Bind(const std::string& name, std::function<void(float)> callback)
{
    m_Callbacks1.emplace(name, callback);
    float fValue = m_pPathResolver->GetLeaf(name, false)->UseFirst();
    callback(fValue);
}

void TuningControl::Bind(const std::string& name1, const std::string& name2, std::function<void(float, float)> callback)
{
    BindNames<2>(m_Callbacks2, CBinding<2>{callback, {name1, name2}});
}

void TuningControl::Bind(const std::string& name1, const std::string& name2, const std::string& name3,
                         std::function<void(float, float, float)> callback)
{
    BindNames<3>(m_Callbacks3, CBinding<3>{callback, {name1, name2, name3}});
}

void TuningControl::Bind(const std::string& name1, const std::string& name2, const std::string& name3,
                         const std::string& name4, std::function<void(float, float, float, float)> callback)
{
    BindNames<4>(m_Callbacks4, CBinding<4>{callback, {name1, name2, name3, name4}});
}

void TuningControl::Bind(const std::string& name1, const std::string& name2, const std::string& name3,
                         const std::string& name4, const std::string& name5,
                         std::function<void(float, float, float, float, float)> callback)
{
    BindNames<5>(m_Callbacks5, CBinding<5>{callback, {name1, name2, name3, name4, name5}});
}

// One-value callbacks get fValue, the others read the tree through GetValue. The tree must
// therefore hold the new value before this is called, or the two groups would see different
// numbers.
void TuningControl::OnValueChanged(float fValue, const std::string& name)
{
    if (m_pChangeHandler)
        m_pChangeHandler->OnTuningChanged(name, fValue);
    CallSingleEntriesUnder(name, fValue);
    CallEntriesUnder(m_Callbacks2, name);
    CallEntriesUnder(m_Callbacks3, name);
    CallEntriesUnder(m_Callbacks4, name);
    CallEntriesUnder(m_Callbacks5, name);
}

// Takes the value from the tree and leaves m_pChangeHandler out, unlike OnValueChanged.
void TuningControl::NotifyParameter(const std::string& name)
{
    CallSingleEntriesUnder(name, GetValue(name));
    CallEntriesUnder(m_Callbacks2, name);
    CallEntriesUnder(m_Callbacks3, name);
    CallEntriesUnder(m_Callbacks4, name);
    CallEntriesUnder(m_Callbacks5, name);
}

void TuningControl::NotifyAll()
{
    // The names are copied along with the callbacks because each value is read just before its
    // call.
    std::vector<std::pair<std::string, std::function<void(float)>>> singles(m_Callbacks1.begin(),
                                                                              m_Callbacks1.end());
    for (const auto& entry : singles)
        entry.second(GetValue(entry.first));
    CallAllEntries(m_Callbacks2);
    CallAllEntries(m_Callbacks3);
    CallAllEntries(m_Callbacks4);
    CallAllEntries(m_Callbacks5);
}

// Judges each key by itself. After Unbind("a"), a binding on a and b is still stored under b and
// is called when b changes.
void TuningControl::Unbind(const std::string& pattern)
{
    const std::regex expression(pattern, std::regex::ECMAScript);
    auto eraseMatching = [&](auto& table) {
        // erase invalidates its iterator and returns the next one, which is why the loop header
        // has no increment.
        for (auto it = table.begin(); it != table.end();)
            it = MatchesWhole(expression, it->first) ? table.erase(it) : std::next(it);
    };
    eraseMatching(m_Callbacks1);
    eraseMatching(m_Callbacks2);
    eraseMatching(m_Callbacks3);
    eraseMatching(m_Callbacks4);
    eraseMatching(m_Callbacks5);
}

// The first rule that matches the whole name decides; an empty result means that no rule did, or
// that the replacement came out empty. In the replacement '&' stands for the whole name and \0 to
// \9 for groups: pattern "(.*)\.x" with "\1.y" turns "hud.x" into "hud.y".
std::string TuningControl::ApplyRenameRules(const std::string& name) const
{
    for (const CRenameRule& rule : m_RenameRules)
    {
        std::smatch match;
        if (!std::regex_match(name, match, rule.m_Expression))
            continue;
        const std::string& replacement = rule.m_Replacement;
        std::string result;
        for (size_t i = 0; i < replacement.size(); ++i)
        {
            const char c = replacement[i];
            if (c == '&')
                result += name;
            else if (c != '\\')
                result += c;
            else if (i + 1 >= replacement.size())
                break;
            else
            {
                const char next = replacement[++i];
                if (next >= '0' && next <= '9')
                {
                    const size_t nGroup = static_cast<size_t>(next - '0');
                    // A group that the expression lacks, or that took no part in the match, adds
                    // nothing.
                    if (nGroup < match.size() && match[nGroup].matched)
                        result += match[nGroup].str();
                }
                else
                {
                    // Any other character after a backslash is taken literally, so "\&" gives a
                    // plain '&'.
                    result += next;
                }
            }
        }
        return result;
    }
    return std::string();
}

void TuningControl::AddRenameRule(const std::string& pattern, const std::string& replacement)
{
    m_RenameRules.push_back(CRenameRule{std::regex(pattern, std::regex::ECMAScript), replacement});

    // The renames are collected first because moving entries would disturb the walk over the same
    // table. The set makes two old names that share a new one notify it once.
    std::vector<std::pair<std::string, std::string>> renames;
    std::set<std::string> newNames;
    // upper_bound jumps past equal keys, so three callbacks under one name give one rename.
    for (auto it = m_Callbacks1.begin(); it != m_Callbacks1.end(); it = m_Callbacks1.upper_bound(it->first))
    {
        std::string newName = ApplyRenameRules(it->first);
        if (newName.empty())
            continue;
        renames.emplace_back(it->first, newName);
        newNames.insert(newName);
    }

    for (const auto& rename : renames)
    {
        std::vector<std::function<void(float)>> moved;
        auto range = m_Callbacks1.equal_range(rename.first);
        for (auto it = range.first; it != range.second; ++it)
            moved.push_back(it->second);
        // Erase before inserting: a name that a rule maps to itself would otherwise lose its
        // callbacks here.
        m_Callbacks1.erase(rename.first);
        for (const auto& callback : moved)
            m_Callbacks1.emplace(rename.second, callback);
        m_pPathResolver->GetLeaf(rename.first, false)->Hide();
    }

    // Notifying waits until the moves are done, so callbacks run on the finished table.
    for (const std::string& newName : newNames)
    {
        m_pPathResolver->GetLeaf(newName, false)->UseFirst();
        NotifyParameter(newName);
    }
}
