/*
 * Hands the document's save to the main frame, if one exists.
 */
#include "kovelmora_doc.h"

#include "main_frame.h"
#include "resource_ids.h"

void CKovelmoraDoc::OnFileSave()
{
    if (CMainFrame* f = MainFrame()) f->OnCommand(ID_FILE_SAVE);
}
