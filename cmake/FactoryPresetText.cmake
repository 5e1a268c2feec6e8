# The factory presets' source text, built into every program that offers, writes or reads the
# presets, so that they all read the one file in the repository: writes a source file into the
# current build folder and gives its path in <output_variable>.
function(duzozod_embed_factory_presets output_variable)
    set(bank "${PROJECT_SOURCE_DIR}/presets/factory-presets.txt")
    set(script "${PROJECT_SOURCE_DIR}/tools/render/embed-text.cmake")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/FactoryPresetText.cpp")
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${bank} -DOUTPUT=${output} -DSYMBOL=factoryPresetText -P ${script}
        DEPENDS ${bank} ${script}
        VERBATIM)
    set(${output_variable} ${output} PARENT_SCOPE)
endfunction()
