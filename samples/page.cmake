# The sample loading page on the directory browser, and the Samples page that opens it.
tonebird_library(tb_samples_page sample_loader.cpp samples_page.cpp
  LINK tb_menu tb_browser tb_sample_import)
