/*
 * Holds the shell's shared selection in two file-local pointers, which are compared and replaced
 * but never dereferenced or freed here.
 */
#include "shell/app/ShellState.h"

#include "model/MyObject.h"

namespace {

CVestrelDoc* g_activeDoc = nullptr;
CMyObject* g_currentObject = nullptr;

void ForgetIfCurrent(const CMyObject* object) {
    // Deleting an object other than the current one leaves the selection alone.
    if (object == g_currentObject) g_currentObject = nullptr;
}

}  // namespace

CVestrelDoc* GetActiveProjectDoc() { return g_activeDoc; }

bool SetActiveProjectDoc(CVestrelDoc* doc) {
    if (doc == g_activeDoc) return false;
    g_activeDoc = doc;
    return true;
}

CMyObject* GetCurrentObject() { return g_currentObject; }

bool SetCurrentObject(CMyObject* object) {
    if (object == g_currentObject) return false;
    g_currentObject = object;
    return true;
}

// Until this has run, nothing here clears the pointer when its object is deleted.
void InstallCurrentObjectHook() { SetMapObjectDeletionHook(ForgetIfCurrent); }
