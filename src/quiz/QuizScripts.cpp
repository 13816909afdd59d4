// Registers the scripts of the licence quiz.
void registerQuizScripts() {}
