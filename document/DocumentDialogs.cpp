// What the library dialogs hand back to the project.
#include "document/VestrelDoc.h"

#include "model/VestrelConfig.h"

// The config's template name is read only after the chosen template has been applied, so both
// flags may be set. Without templates, datums or config nothing happens.
void CVestrelDoc::ApplyProjectProperties(bool templateChanged, const std::string& chosen, bool templatesEdited) {
    if (!m_templates || !m_datums || !m_objects.config) return;
    if (templateChanged) {
        SetModifiedFlag();
        ApplyProjectTemplate(chosen, *m_templates, *m_datums);
    }
    if (templatesEdited) {
        SetModifiedFlag();
        ApplyProjectTemplate(m_objects.config->GetTemplateName(), *m_templates, *m_datums);
    }
}
