// The two pointers the whole shell shares: the project document treated as
// active and the current (selected) project object. They live with the
// process, as the one application object did, so the frame, the panes and
// the views reach them without knowing which application object runs
// (tests run the frame under a plain wxApp). User-interface thread only.
#pragma once

class CMyObject;
class CVestrelDoc;

CVestrelDoc* GetActiveProjectDoc();
// False when it already was the active document.
bool SetActiveProjectDoc(CVestrelDoc* doc);

CMyObject* GetCurrentObject();
// False when it already was the current object.
bool SetCurrentObject(CMyObject* object);

// Installs the model's deletion hook, so a deleted object never stays current.
void InstallCurrentObjectHook();
