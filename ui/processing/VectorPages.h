// The vector's property pages on screen: CBlPropertyPage1 "基线属性" and one
// CBlResultPage "Baseline Solution" per solution row, with the vector's
// position-error window. Thin windows over their forms (VectorPagesForm.h).
#pragma once

#include <string>

#include <wx/panel.h>

#include "ui/processing/VectorPagesForm.h"

class CVector;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class CBlPropertyPage1 final : public wxPanel {
public:
    CBlPropertyPage1(wxWindow* parent, BlPropertyPage1Form& form);
    // The page's values into its form; false with the message when the
    // variance factor is refused (the sheet then stays open).
    bool TakeValues(std::string& message);
    // The sheet shows the page's title while the page is in front.
    const std::string& Title() const { return m_form.title; }

private:
    BlPropertyPage1Form& m_form;
    wxChoice* m_solution = nullptr;
    wxCheckBox* m_takePart = nullptr;
    wxTextCtrl* m_factor = nullptr;
};

class CBaselineResultWnd;

class CBlResultPage final : public wxPanel {
public:
    CBlResultPage(wxWindow* parent, BlResultPageForm& form, const CVector& vector);
    const std::string& TabTitle() const { return m_form.tabTitle; }

private:
    BlResultPageForm& m_form;
    CBaselineResultWnd* m_plot = nullptr;
};
