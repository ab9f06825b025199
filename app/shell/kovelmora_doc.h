// CKovelmoraDoc: the document of the single-document frame. It holds no data;
// its Save goes to the main window.
#pragma once

class CKovelmoraDoc {
public:
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    // ID_FILE_SAVE: the main window's OnFileSave.
    void OnFileSave();

private:
    bool m_modified = false;
};
