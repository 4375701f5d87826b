# The onboarding wizard talks to loopback stand-ins for the storage and short-link services.
capturo_add_test(shell.onboarding
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_OnboardingWizard.cpp"
    LIBS capturo_shell capturo_share_test_support)
# On a real X server where another program holds Print and Alt+Print.
capturo_add_test(shell.onboarding_hotkeys
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/tst_OnboardingHotkeys.cpp"
    LIBS capturo_shell capturo_hotkeys
    DISPLAY x11
    ENV CAPTURO_HOTKEY_BACKEND=x11)
