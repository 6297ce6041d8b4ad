// The embedded Lua interpreter in which the Lua blocks of effect texts and the
// Lua libraries they require run, and the script context its C functions
// share: the library storage, the print buffer and the variable values a
// block reads as Variable.<name>.
//
// Scripts are our own effect texts, but they run inside the renderer, so the
// interpreter is kept to computing text: the base library without dofile and
// loadfile, table, math, string, and of os only time, clock and date. There is
// no io, package or debug library, and require reads libraries from the
// library storage only.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct lua_State;
namespace Storage
{
class IStorage;
}

typedef int (*LuaCFunction)(lua_State*);

// Variable name (exact) to the value a script reads, or null (read as 0).
// The caller owns the values.
typedef std::map<std::string, const DWORD*> LuaVariableMap;

class CLuaState
{
public:
    CLuaState();
    CLuaState(const CLuaState&) = delete;
    CLuaState& operator=(const CLuaState&) = delete;
    ~CLuaState();

    // Null when the interpreter could not be created (logged).
    lua_State* GetState() const { return m_pState; }

    // A global table of that name whose missing fields are read through
    // LuaVariableIndex; no table for an empty name.
    void SetVariableTableName(const std::string& name);
    void CreateVariableTable();
    // Remembered, so that Reset sets it again.
    void RegisterFunction(LuaCFunction function, const std::string& name);
    void RegisterAll();
    // A fresh interpreter: nothing a script defined survives, the variable
    // table and the registered functions are set again.
    void Reset();

private:
    void Open();
    void Close();

    lua_State* m_pState = nullptr;
    std::vector<std::pair<LuaCFunction, std::string>> m_Functions;
    std::string m_VariableTableName;
};

// Script functions. print and PrintToLog take strings and numbers only;
// anything else fails the script with "incorrect argument".
// Appends its arguments, as they are, to the current block's output.
int LuaPrint(lua_State* L);
// Logs each argument with the current file name and block index.
int LuaPrintToLog(lua_State* L);
// require: each argument name, put into each library pattern, names a
// library of the library storage (compared literally, letter case ignored),
// run at most once per expansion.
int LoadLuaLibraries(lua_State* L);
// The variable table's __index: the value from the current variable map as a
// number; 0 for a null value, and 0 for a name the map lacks, which is then
// recorded as unknown.
int LuaVariableIndex(lua_State* L);

// The script context. One for the process: expansions run one at a time on
// the main thread.
void SetLuaLibraryStorage(Storage::IStorage* pStorage);
Storage::IStorage* GetLuaLibraryStorage();
// "?" stands for the name given to require; a pattern already there is kept
// once.
void AddLuaLibraryPattern(const std::string& pattern);
std::string ExpandLuaLibraryPattern(const std::string& pattern, const std::string& name);
void ClearLoadedLuaLibraries();
void SetLuaVariableMap(LuaVariableMap* pVariables);
const std::set<std::string>& GetUnknownLuaVariables();

// Shown by PrintToLog: the effect file whose text is being expanded.
extern std::string g_LuaCurrentFileName;
