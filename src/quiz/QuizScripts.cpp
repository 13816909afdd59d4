// Registers the scripts of the licence quiz, the exam screen and the road-sign pages.
#include "platform/core/reflect.h"
#include "quiz/BookmarkToggle.h"
#include "quiz/ExamScript.h"
#include "quiz/ProgressScript.h"
#include "quiz/Questions.h"
#include "quiz/SaveJsonData.h"
#include "quiz/SignDetail.h"
#include "quiz/SignPageScript.h"
#include "quiz/StudyScript.h"

void registerQuizScripts() {
    ll::registerClass<SaveJsonData>("SaveJsonData");
    ll::registerClass<Questions>("Questions");
    ll::registerClass<SignDetail>("SignDetail");
    ll::registerClass<SignPageScript>("SignPageScript");
    ll::registerClass<ExamScript>("ExamScript");
    ll::registerClass<ProgressScript>("ProgressScript");
    ll::registerClass<BookmarkToggle>("BookmarkToggle");
    ll::registerClass<StudyScript>("StudyScript");
}
