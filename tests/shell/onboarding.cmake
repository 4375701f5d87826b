# The onboarding wizard talks to loopback stand-ins for the storage and short-link services.
capturo_add_test(shell.onboarding
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_OnboardingWizard.cpp"
    LIBS capturo_shell capturo_share_test_support)
