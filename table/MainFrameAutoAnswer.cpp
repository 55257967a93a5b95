// Until the commands and buttons exist the own seat on auto-play does not answer by itself.
#include "platform/LogFile.h"
#include "table/MainFrame.h"

void CMainFrame::AutoAnswer()
{
    theLog.Printf("【CMainFrame::AutoAnswer】no answer yet: the server answers for the seat");
}
