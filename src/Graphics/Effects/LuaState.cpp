/*
 * Sets up the Lua interpreter for effect scripts and supplies the C functions they call. Those
 * functions get no object, so the print buffer, variable map and library lists live in one context
 * shared by all interpreters, which means expansions cannot overlap. An expansion calls
 * BeginLuaExpansion, then for each block BeginLuaBlock, the script and GetLuaPrintBuffer, and
 * finally EndLuaExpansion. CLuaState remembers its table name and functions so that Reset can
 * restore them in a fresh interpreter.
 */
#include "Engine/LuaState.h"

#include "Engine/Log.h"
#include "Engine/Storage.h"
#include "Graphics/Effects/LuaScriptContext.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>

std::string g_LuaCurrentFileName;

namespace
{
struct ScriptContext
{
    Storage::IStorage* pLibraryStorage = nullptr;
    std::vector<std::string> libraryPatterns;
    std::set<std::string> loadedLibraries;
    std::set<std::string> unknownVariables;
    LuaVariableMap* pVariables = nullptr;
    std::string printBuffer;
    int nBlockIndex = 0;
};

ScriptContext& Context()
{
    // Built on first use, so it is ready even for callers that run during static initialization.
    static ScriptContext s_Context;
    return s_Context;
}

bool IsStringOrNumber(lua_State* L, int index)
{
    // Numbers count as text because lua_tostring converts them.
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// Library names are compared literally: the storage lists by regular
// expression, so every character with a meaning there is escaped.
std::string LiteralPattern(const std::string& name)
{
    static const std::string kSpecial = "^$\\.*+?()[]{}|/";
    std::string pattern;
    for (char c : name)
    {
        // The name lib/a.lua becomes lib\/a\.lua.
        if (kSpecial.find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

void RunLibraryFile(lua_State* L, Storage::IStorage* pStorage, const std::string& name)
{
    Storage::IStorageFile* pFile = pStorage->OpenFile(name.c_str());
    if (!pFile)
    {
        LogPrintf(&g_Log, "Error LoadLuaLibraries: can't open file '%s'\n", name.c_str());
        return;
    }
    const uint32_t size = pFile->GetSize();
    pFile->Seek(0);
    const void* pBytes = pFile->GetBuffer(size);
    // The bytes are copied so that the buffer and file can be released before the chunk runs,
    // since the chunk may itself load more libraries.
    const std::string code = pBytes ? std::string(static_cast<const char*>(pBytes), size) : std::string();
    pFile->ReleaseBuffer();
    pStorage->CloseFile(pFile);

    const int top = lua_gettop(L);
    // The leading = makes Lua show the name unchanged in its messages, not wrapped as a piece of
    // source text.
    const std::string chunkName = "=" + name;
    int status = luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str());
    if (status == 0)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != 0)
    {
        LogPrintf(&g_Log, "Error LoadLuaLibraries in file '%s' = %i \n", name.c_str(), 1);
        const char* pszError = lua_tostring(L, -1);
        LogPrintf(&g_Log, "Error message: %s\n", pszError ? pszError : "(not a text)");
    }
    // Drops return values or the error, so the script that asked for the library finds its stack
    // as it was.
    lua_settop(L, top);
}

void LoadLibrariesNamed(lua_State* L, const std::string& name)
{
    ScriptContext& context = Context();
    if (!context.pLibraryStorage)
        return;
    // A library may require others: the pattern list stays, the loaded set
    // only grows.
    for (size_t i = 0; i < context.libraryPatterns.size(); ++i)
    {
        const std::string mask = ExpandLuaLibraryPattern(context.libraryPatterns[i], name);
        // The mask is marked before its files run, so two libraries that require each other do not
        // recurse forever. A library that fails also counts as loaded until the set is cleared.
        if (!context.loadedLibraries.insert(mask).second)
            continue;
        std::vector<std::string> files;
        context.pLibraryStorage->FindFiles(LiteralPattern(mask).c_str(), &files);
        for (const std::string& file : files)
            RunLibraryFile(L, context.pLibraryStorage, file);
    }
}
} // namespace

CLuaState::CLuaState()
{
    Open();
}

CLuaState::~CLuaState()
{
    Close();
}

void CLuaState::Open()
{
    // On failure the object stays usable with a null state: the methods that touch Lua test for
    // it, and GetLuaVariable tables and functions are simply not created.
    m_pState = luaL_newstate();
    if (!m_pState)
    {
        LogPrintf(&g_Log, "Error: can't create the Lua interpreter\n");
        return;
    }
    lua_State* L = m_pState;
    static const luaL_Reg kLibraries[] = {
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_OSLIBNAME, luaopen_os},
    };
    for (const luaL_Reg& library : kLibraries)
    {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    // Scripts compute text: they reach no file and no process.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_createtable(L, 0, 3);
    for (const char* pszName : {"time", "clock", "date"})
    {
        // The same index names two tables: -2 is the full os table before lua_getfield pushes the
        // value, and the new table after it. The new one then replaces the global, leaving scripts
        // these three functions of os.
        lua_getfield(L, -2, pszName);
        lua_setfield(L, -2, pszName);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);
}

void CLuaState::Close()
{
    if (m_pState)
        lua_close(m_pState);
    // Cleared so that a second Close, or the destructor after a failed Open, does nothing.
    m_pState = nullptr;
}

void CLuaState::SetVariableTableName(const std::string& name)
{
    m_VariableTableName = name;
    CreateVariableTable();
}

void CLuaState::CreateVariableTable()
{
    lua_State* L = m_pState;
    if (!L || m_VariableTableName.empty())
        return;
    lua_pushcfunction(L, LuaVariableIndex);
    lua_setglobal(L, "__variable_index");
    lua_newtable(L);
    // The second table is the metatable. Lua consults __index just for absent keys, so reads of
    // the empty variable table reach LuaVariableIndex, while a key that a script assigns itself is
    // read directly from then on.
    lua_newtable(L);
    lua_getglobal(L, "__variable_index");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, m_VariableTableName.c_str());
}

void CLuaState::RegisterFunction(LuaCFunction function, const std::string& name)
{
    // Recorded even without an interpreter, so that a later Reset can register it.
    m_Functions.emplace_back(function, name);
    if (m_pState)
        lua_register(m_pState, name.c_str(), function);
}

void CLuaState::RegisterAll()
{
    if (!m_pState)
        return;
    for (const auto& [function, name] : m_Functions)
        lua_register(m_pState, name.c_str(), function);
}

void CLuaState::Reset()
{
    // Closing discards the globals, so the variable table and functions are put back after Open. A
    // lua_State pointer obtained earlier is invalid from here on.
    Close();
    Open();
    CreateVariableTable();
    RegisterAll();
}

namespace
{
// A Lua error leaves a C function by a jump that may skip destructors, so it
// is raised only where nothing needs destroying: handle's objects are gone by
// then.
// Calls handle(index) for each argument, in order, failing the script at the
// first that is neither a text nor a number (the earlier ones stay handled).
template <class Handle> int ForEachTextArgument(lua_State* L, Handle handle)
{
    // The count is taken once, so handle must leave the stack at the height it found.
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        if (!IsStringOrNumber(L, i))
        {
            // The message alone, without the script position luaL_error adds.
            lua_pushliteral(L, "incorrect argument");
            return lua_error(L);
        }
        handle(i);
    }
    return 0;
}
} // namespace

int LuaPrint(lua_State* L)
{
    return ForEachTextArgument(L, [L](int i) {
        size_t length = 0;
        const char* pszText = lua_tolstring(L, i, &length);
        // Nothing is put between arguments: "a" and 2 append "a2". The explicit length keeps zero
        // bytes inside a text.
        Context().printBuffer.append(pszText, length);
    });
}

int LuaPrintToLog(lua_State* L)
{
    return ForEachTextArgument(L, [L](int i) {
        LogPrintf(&g_Log, "%s(%i) ", g_LuaCurrentFileName.c_str(), Context().nBlockIndex);
        LogPrintf(&g_Log, "- %s \n", lua_tostring(L, i));
    });
}

int LoadLuaLibraries(lua_State* L)
{
    return ForEachTextArgument(L, [L](int i) { LoadLibrariesNamed(L, lua_tostring(L, i)); });
}

int LuaVariableIndex(lua_State* L)
{
    // Lua calls an __index function with the table and the key, so the key is on top. A numeric
    // key 1 is looked up as the name "1".
    if (!IsStringOrNumber(L, -1))
        return 1; // the key itself
    const std::string name = lua_tostring(L, -1);
    ScriptContext& context = Context();
    lua_Number value = 0;
    bool bKnown = false;
    if (context.pVariables)
    {
        auto it = context.pVariables->find(name);
        bKnown = it != context.pVariables->end();
        // A known name with a null pointer reads as 0 without being reported as unknown. The cast
        // makes the value signed: 0xFFFFFFFF reaches the script as -1.
        if (bKnown && it->second)
            value = static_cast<lua_Number>(static_cast<int32_t>(*it->second));
    }
    // An unknown name also reads as 0, so the script runs on, and Update hands the collected names
    // to its caller.
    if (!bKnown)
        context.unknownVariables.insert(name);
    lua_pushnumber(L, value);
    return 1;
}

void SetLuaLibraryStorage(Storage::IStorage* pStorage)
{
    Context().pLibraryStorage = pStorage;
}

Storage::IStorage* GetLuaLibraryStorage()
{
    return Context().pLibraryStorage;
}

void AddLuaLibraryPattern(const std::string& pattern)
{
    std::vector<std::string>& patterns = Context().libraryPatterns;
    // Duplicates are ignored, and the order of adding is the order in which libraries are
    // searched. Starting an expansion does not clear this list.
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
        patterns.push_back(pattern);
}

std::string ExpandLuaLibraryPattern(const std::string& pattern, const std::string& name)
{
    std::string expanded;
    for (char c : pattern)
    {
        // Each question mark is replaced: ?/?.lua with the name fog gives fog/fog.lua. A pattern
        // without one names the same file for every library.
        if (c == '?')
            expanded += name;
        else
            expanded += c;
    }
    return expanded;
}

void ClearLoadedLuaLibraries()
{
    Context().loadedLibraries.clear();
}

void SetLuaVariableMap(LuaVariableMap* pVariables)
{
    Context().pVariables = pVariables;
}

const std::set<std::string>& GetUnknownLuaVariables()
{
    // This refers to the live set, which the next BeginLuaExpansion empties.
    return Context().unknownVariables;
}

void BeginLuaExpansion(LuaVariableMap* pVariables)
{
    ScriptContext& context = Context();
    context.loadedLibraries.clear();
    context.unknownVariables.clear();
    context.pVariables = pVariables;
}

void BeginLuaBlock(int nIndex)
{
    Context().printBuffer.clear();
    Context().nBlockIndex = nIndex;
}

const std::string& GetLuaPrintBuffer()
{
    // The next BeginLuaBlock clears this buffer, so the output of a block has to be taken before
    // then.
    return Context().printBuffer;
}

void EndLuaExpansion()
{
    // The map can be a local of the caller, as in MakeMetaEffectWithoutStaticVariables, so the
    // pointer must not outlast the expansion.
    Context().pVariables = nullptr;
}
