/*
 * Rewrites the filter text through CaseBlindWildcard before the base constructor sees it; the
 * toolkit does the rest.
 */
#include "controls/FileDialog.h"

#include "platform/FileFilter.h"

CFileDialog::CFileDialog(wxWindow* parent, const wxString& title, const wxString& folder, const wxString& name,
                         const std::string& wildcard, long style)
    : wxFileDialog(parent, title, folder, name, wxString::FromUTF8(platform::CaseBlindWildcard(wildcard)), style) {}
