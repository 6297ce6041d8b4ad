// Lazily created process-wide instance of a class, deleted at process exit
// unless it was destroyed before.
#pragma once

template <class T> class singleton
{
public:
    // Creates the instance on first use.
    static T* GetInstance()
    {
        if (!s_pInstance)
        {
            RegisterExitOwner();
            s_pInstance = new T;
        }
        return s_pInstance;
    }
    // Makes the object the instance and deletes the previous one.
    static void SetInstance(T* pInstance)
    {
        RegisterExitOwner();
        T* pOld = ExchangeInstance(pInstance);
        if (pOld != pInstance)
            delete pOld;
    }
    static T* PeekInstance() { return s_pInstance; }
    // Makes the object the instance and hands back the previous one undeleted.
    static T* ExchangeInstance(T* pInstance)
    {
        T* pOld = s_pInstance;
        s_pInstance = pInstance;
        return pOld;
    }
    static void DestroyInstance()
    {
        T* pOld = s_pInstance;
        s_pInstance = nullptr;
        delete pOld;
    }

private:
    static void RegisterExitOwner()
    {
        // A function-level static: made with the first instance, so it is
        // destroyed before the singletons the instance itself relies on.
        static struct ExitOwner
        {
            ~ExitOwner() { DestroyInstance(); }
        } s_Owner;
    }

    static inline T* s_pInstance = nullptr;
};
